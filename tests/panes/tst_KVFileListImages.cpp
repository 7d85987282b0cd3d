#include "panes/filelist/KVFileListImages.h"
#include "support/KVTestWait.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Kvfilelistview;

namespace {

bool WritePicture(const QString &Path, QColor Color)
{
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(Color);
    return image.save(Path, "JPEG");
}

// Entries of List that have their icon (or with Thumbnails their thumbnail): the figure a wait for
// the image thread follows.
int WithPicture(const TKVFileList &List, bool Thumbnails = false)
{
    int count = 0;
    for (const auto &item : List)
        count += (Thumbnails ? item->ThumbnailIndex : item->ImageIndex) >= 0;
    return count;
}

bool WaitForPictures(const TKVFileList &List, bool Thumbnails = false)
{
    return KVWaitWhileProgress([&] { return WithPicture(List, Thumbnails) == List.Count(); },
                               [&] { return WithPicture(List, Thumbnails); });
}

void FillImages(TKVFileListView &View, const QStringList &Names)
{
    View.FileList()->BeginUpdate();
    View.FileList()->Clear();
    for (const QString &n : Names)
        View.FileList()->Add(n, 0, 0, KVAttr::Normal);
    View.FileList()->EndUpdate();
}

} // namespace

class tst_KVFileListImages : public QObject
{
    Q_OBJECT
private slots:
    void thumbnailsArriveForTheShownList();
    void refillsAndDestructionWhileRunning();
    void iconsReachEveryEntryOfALargeList();
    void iconsOfAGrowingListLandOnTheirOwnEntries();
};

void tst_KVFileListImages::thumbnailsArriveForTheShownList()
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 6; ++i) {
        names << QString("p%1.jpg").arg(i);
        QVERIFY(WritePicture(dir.filePath(names.last()), QColor::fromHsv(i * 50, 255, 255)));
    }
    TKVFileListView view;
    view.resize(600, 400);
    KVInstallListImages(view);
    view.SetListStyle(qlsThumbnails);
    view.SetPath(dir.path());
    FillImages(view, names);
    QVERIFY(view.ImageThread());
    QVERIFY(WaitForPictures(*view.FileList(), true));
    for (const auto &item : *view.FileList())
        QVERIFY(!view.Images->Thumbnail(item->ThumbnailIndex).isNull());
    // A new path drops the thumbnails with the old generation.
    view.SetPath(dir.path() + "/elsewhere");
    for (const auto &item : *view.FileList())
        QCOMPARE(item->ThumbnailIndex.load(), -1);
    QVERIFY(view.Images->Thumbnail(0).isNull());
}

void tst_KVFileListImages::refillsAndDestructionWhileRunning()
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 30; ++i) {
        names << QString("p%1.jpg").arg(i);
        QVERIFY(WritePicture(dir.filePath(names.last()), QColor::fromHsv(i * 10, 255, 255)));
    }
    auto view = std::make_unique<TKVFileListView>();
    view->resize(600, 400);
    KVInstallListImages(*view);
    view->SetListStyle(qlsThumbnails);
    view->SetPath(dir.path());
    for (int round = 0; round < 25; ++round) {
        FillImages(*view, names.mid(round % 7, 10 + round));
        QCoreApplication::processEvents();
    }
    // The threads of those refills are let run down, not waited for: what the last refill's
    // thread makes still lands on its own entries, and nothing of theirs does.
    const QStringList last = names.mid(3, 12);
    FillImages(*view, last);
    QVERIFY(WaitForPictures(*view->FileList(), true));
    for (const auto &item : *view->FileList()) {
        const QImage thumb = view->Images->Thumbnail(item->ThumbnailIndex);
        QVERIFY(!thumb.isNull());
        const int hue = QColor(thumb.pixel(thumb.width() / 2, thumb.height() / 2)).hsvHue();
        const int want = item->NameView().mid(1).toInt() * 10;
        QVERIFY2(std::abs(hue - want) <= 6, qPrintable(item->GetFileName() + QString(" hue %1").arg(hue)));
    }
    view->SetShowIcon(true);
    view->SetListStyle(qlsDetails);
    FillImages(*view, names);
    QCoreApplication::processEvents();
    // Destroyed with its thread at work: the thread is stopped and joined first.
    view.reset();
    QCoreApplication::processEvents();
}

void tst_KVFileListImages::iconsReachEveryEntryOfALargeList()
{
    // The entries at the top of the view are handed to the thread first and the rest follow while
    // the interface is idle; a refill that opens while they follow starts the walk over.
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names << QString("f%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    TKVFileListView view;
    view.resize(600, 400);
    KVInstallListImages(view);
    view.SetListStyle(qlsDetails);
    FillImages(view, names);
    view.SetItemIndex(3000);
    FillImages(view, names);
    QVERIFY(view.TopIndex() > 2000);
    QTest::qWait(1);
    view.FileList()->BeginUpdate();
    QTest::qWait(1);
    view.FileList()->Clear();
    for (const QString &n : names)
        view.FileList()->Add(n, 0, 0, KVAttr::Normal);
    view.FileList()->EndUpdate();
    QVERIFY(WaitForPictures(*view.FileList()));
}

void tst_KVFileListImages::iconsOfAGrowingListLandOnTheirOwnEntries()
{
    // Every growth step merges its entries in among the others, which moves their places while
    // the thread works on them: an entry must end with its own icon, folders and files alike.
    const QStringList exts = {QStringLiteral(".txt"), QStringLiteral(".png"), QStringLiteral(".pdf"),
                              QStringLiteral(".mp3"), QString()};
    const auto entries = [&](int From, int Count, const QString &Tail) {
        QStringList names;
        for (int i = From; i < From + Count; ++i)
            names << QStringLiteral("e%1%2").arg(i, 5, 10, QLatin1Char('0')).arg(Tail) +
                         exts[i % exts.size()];
        return names;
    };
    TKVFileListView view;
    view.resize(600, 400);
    KVInstallListImages(view);
    view.SetListStyle(qlsDetails);
    TKVFileList *list = view.FileList();
    const auto grow = [&](const QStringList &Names, bool Folders) {
        list->BeginUpdate();
        list->SetAppendedFrom(list->Count());
        for (const QString &n : Names)
            list->Add(n, 0, 0, Folders ? KVAttr::Directory : KVAttr::Normal);
        list->EndUpdate();
    };
    // More entries than the thread is handed at its start: the rest are fed to it as the list grows.
    grow(entries(0, 1500, QString()), false);
    for (int step = 0; step < 8; ++step) {
        QTest::qWait(step % 3);
        grow(entries(step * 175, 150, QStringLiteral("m%1").arg(step)), step % 2 == 1);
    }
    QVERIFY(WaitForPictures(*list));
    auto *images = dynamic_cast<TKVRegistryListImages *>(view.Images.get());
    QVERIFY(images);
    QSet<int> kinds;
    for (const auto &item : *list) {
        const int want = images->Registry->GetIconIndex(item->GetFileName(), item->Attributes, false);
        QVERIFY2(item->ImageIndex == want, qPrintable(item->GetFileName()));
        kinds.insert(want);
    }
    QVERIFY(kinds.size() > 1);
}

QTEST_MAIN(tst_KVFileListImages)
#include "tst_KVFileListImages.moc"
