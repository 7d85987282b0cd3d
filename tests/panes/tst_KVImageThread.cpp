#include "panes/filelist/KVImageThread.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "support/KVTestWait.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>
#include <sys/stat.h>

using namespace Kvfilelistview;
using pruvoShell::TKVShellImageList;

namespace {

// The least a file list control does with its image thread: one thread per list generation,
// stopped and joined before the list is refilled, results applied through the generation rule.
class TFakeImageOwner
{
public:
    TKVShellImageList Images;
    TKVFileList List;
    quint64 Generation = 1;
    std::unique_ptr<TKVImageThread> Thread;
    QString Path;
    QString CacheRoot;
    int ThumbSize = 64;
    bool Thumbnails = true;
    int Applied = 0;
    int Dropped = 0;
    bool Done = false;

    ~TFakeImageOwner() { Stop(); }

    void Start()
    {
        Stop();
        Done = false;
        Thread = std::make_unique<TKVImageThread>(Images, KVMakeImageTasks(List), Generation, Thumbnails,
                                                  Path, ThumbSize);
        Thread->ThumbnailCacheRoot = CacheRoot;
        Thread->OnResult = [this](const TKVImageResult &R) {
            if (KVApplyImageResult(List, Generation, R))
                ++Applied;
            else
                ++Dropped;
        };
        Thread->OnDone = [this](TKVImageThread *) { Done = true; };
        Thread->start();
    }
    void Stop()
    {
        if (Thread) Thread->Stop();
        Thread.reset();
    }
    bool WaitDone()
    {
        return KVWaitWhileProgress([this] { return Done; }, [this] { return Applied + Dropped; });
    }
    TKVFileItem *Add(const QString &Name, quint32 Attributes = KVAttr::Normal, bool Remote = false)
    {
        TKVFileItem *item = List.Add(Name, 0, 0, Attributes);
        if (Attributes & KVAttr::Directory) item->ItemType = fitFolder;
        item->RemoteEntry = Remote;
        return item;
    }
    int ThumbOf(int Index) const { return List.GetItems(Index)->ThumbnailIndex; }
};

bool WritePicture(const QString &Path, QSize Size, QColor Color)
{
    QImage image(Size, QImage::Format_RGB32);
    image.fill(Color);
    return image.save(Path, QFileInfo(Path).suffix().toLatin1().constData(), 90);
}

bool WriteText(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::WriteOnly) && f.write("hello\n") == 6;
}

bool Near(QColor A, QColor B)
{
    return qAbs(A.red() - B.red()) < 24 && qAbs(A.green() - B.green()) < 24 && qAbs(A.blue() - B.blue()) < 24;
}

} // namespace

class tst_KVImageThread : public QObject
{
    Q_OBJECT
private slots:
    void cachableExtensions_data();
    void cachableExtensions();
    void cacheKeys_data();
    void cacheKeys();
    void oneExtractionPerSharedExtension();
    void separateThumbnailsPerPicture();
    void remoteListingNeverExtracts();
    void freedesktopCache();
    void oversizedPictureRefused();
    void iconsSkipKnownEntries();
    void listedEntriesTakeTheirTypeFromTheListing();
    void slowOwnerGetsResultsByTheClock();
    void workerYieldsToTheInterface();
    void generationRule();
    void nothingAddedAfterStop();
    void stressRepeatedRefills();
};

void tst_KVImageThread::cachableExtensions_data()
{
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("cachable");
    QTest::newRow("text") << ".txt" << true;
    QTest::newRow("document") << ".pdf" << true;
    for (const char *e : {".exe", ".lnk", ".ico", ".cur", ".ani", ".scr", ".jpg", ".jpeg", ".png", ".bmp",
                          ".gif", ".ttc", ".ttf", ".otf"})
        QTest::newRow(e) << QString::fromLatin1(e) << false;
    QTest::newRow("no extension") << "" << false;
}

void tst_KVImageThread::cachableExtensions()
{
    QFETCH(QString, ext);
    QFETCH(bool, cachable);
    QCOMPARE(ThumbnailCachableExtension(ext), cachable);
}

void tst_KVImageThread::cacheKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("key"); // "@" stands for the entry's full path
    QTest::newRow("picture: own path") << "a.jpg" << false << false << "@";
    QTest::newRow("text: extension") << "b.TXT" << false << false << ".txt";
    QTest::newRow("folder: own path") << "sub" << true << false << "@";
    QTest::newRow("no extension: own path") << "README" << false << false << "@";
    QTest::newRow("remote folder") << "sub" << true << true << "<:FOLDER:>";
    QTest::newRow("remote text") << "b.TXT" << false << true << ".txt";
    QTest::newRow("remote picture") << "a.jpg" << false << true << ".jpg";
}

void tst_KVImageThread::cacheKeys()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(bool, remote);
    QFETCH(QString, key);
    QTemporaryDir dir;
    QVERIFY(WritePicture(dir.filePath("a.jpg"), {200, 100}, Qt::red));
    QVERIFY(WriteText(dir.filePath("b.TXT")));
    QVERIFY(WriteText(dir.filePath("README")));
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    TFakeImageOwner owner;
    owner.Path = dir.path();
    owner.Add(name, folder ? KVAttr::Directory : KVAttr::Normal, remote);
    owner.Start();
    QVERIFY(owner.WaitDone());
    const QString expected = key == "@" ? dir.filePath(name) : key;
    QVERIFY(owner.ThumbOf(0) >= 0);
    QCOMPARE(owner.Images.GetThumbnailIndex(expected), owner.ThumbOf(0));
    QCOMPARE(owner.Images.ThumbnailCount(), 1);
    QVERIFY(!owner.Images.GetThumbnail(owner.ThumbOf(0)).isNull());
}

void tst_KVImageThread::oneExtractionPerSharedExtension()
{
    QTemporaryDir dir;
    QVERIFY(WriteText(dir.filePath("one.txt")));
    QVERIFY(WriteText(dir.filePath("two.txt")));
    TFakeImageOwner owner;
    owner.Path = dir.path();
    owner.Add("one.txt");
    owner.Add("two.txt");
    owner.Start();
    QVERIFY(owner.WaitDone());
    QCOMPARE(owner.Thread->Extractions(), 1);
    QVERIFY(owner.ThumbOf(0) >= 0);
    QCOMPARE(owner.ThumbOf(1), owner.ThumbOf(0));
    QCOMPARE(owner.Images.ThumbnailCount(), 1);
    QCOMPARE(owner.Applied, 2);
}

void tst_KVImageThread::separateThumbnailsPerPicture()
{
    QTemporaryDir dir;
    QVERIFY(WritePicture(dir.filePath("wide.jpg"), {400, 200}, Qt::red));
    QVERIFY(WritePicture(dir.filePath("tall.jpg"), {100, 300}, Qt::blue));
    QVERIFY(WritePicture(dir.filePath("tiny.png"), {20, 10}, Qt::green));
    // Same name but for case: a file of its own with a picture of its own.
    QVERIFY(WritePicture(dir.filePath("Wide.jpg"), {400, 200}, Qt::yellow));
    TFakeImageOwner owner;
    owner.Path = dir.path();
    for (const char *n : {"wide.jpg", "tall.jpg", "tiny.png", "Wide.jpg"})
        owner.Add(QString::fromLatin1(n));
    owner.Start();
    QVERIFY(owner.WaitDone());
    QCOMPARE(owner.Thread->Extractions(), 4);
    QCOMPARE(owner.Images.ThumbnailCount(), 4);
    const struct
    {
        QSize Size;
        QColor Color;
    } expected[] = {{{64, 32}, Qt::red}, {{21, 64}, Qt::blue}, {{20, 10}, Qt::green}, {{64, 32}, Qt::yellow}};
    const char *names[] = {"wide.jpg", "tall.jpg", "tiny.png", "Wide.jpg"};
    for (int i = 0; i < 4; ++i) {
        const QImage thumb =
            owner.Images.GetThumbnail(owner.ThumbOf(owner.List.Find(QString::fromLatin1(names[i]))));
        // Fitted with the aspect kept; small pictures stay at their own size.
        QCOMPARE(thumb.size(), expected[i].Size);
        QVERIFY2(Near(thumb.pixelColor(thumb.width() / 2, thumb.height() / 2), expected[i].Color),
                 qPrintable(QString::number(i)));
    }
}

void tst_KVImageThread::remoteListingNeverExtracts()
{
    QTemporaryDir dir;
    // A server path that happens to exist here must still not be read.
    QVERIFY(WritePicture(dir.filePath("a.jpg"), {50, 50}, Qt::red));
    TFakeImageOwner owner;
    owner.Path = dir.path();
    owner.Add("one", KVAttr::Directory, true);
    owner.Add("two", KVAttr::Directory, true);
    owner.Add("a.jpg", KVAttr::Normal, true);
    owner.Add("b.jpg", KVAttr::Normal, true);
    owner.Start();
    QVERIFY(owner.WaitDone());
    QCOMPARE(owner.Thread->Extractions(), 0);
    QCOMPARE(owner.ThumbOf(0), owner.ThumbOf(1));
    QCOMPARE(owner.ThumbOf(2), owner.ThumbOf(3));
    QVERIFY(owner.ThumbOf(0) != owner.ThumbOf(2));
    QCOMPARE(owner.Images.ThumbnailCount(), 2);
}

void tst_KVImageThread::freedesktopCache()
{
    QTemporaryDir dir;
    QTemporaryDir cache;
    const QString path = dir.filePath("photo.jpg");
    QVERIFY(WritePicture(path, {300, 300}, Qt::red));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    QVERIFY(QDir(cache.path()).mkpath("normal"));
    const QString cached =
        cache.path() + "/normal/" + QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex() + ".png";
    auto writeCached = [&](qint64 MTime) {
        QImage thumb(128, 128, QImage::Format_ARGB32);
        thumb.fill(Qt::green);
        thumb.setText("Thumb::URI", QString::fromUtf8(uri));
        thumb.setText("Thumb::MTime", QString::number(MTime));
        return thumb.save(cached, "PNG");
    };
    QVERIFY(writeCached(st.st_mtime));
    QImage thumb = KVLoadThumbnail(path, 64, cache.path());
    QCOMPARE(thumb.size(), QSize(64, 64));
    QVERIFY(Near(thumb.pixelColor(32, 32), Qt::green));
    // The file changed since: the stale picture is passed over and the file decoded.
    QVERIFY(writeCached(st.st_mtime - 10));
    thumb = KVLoadThumbnail(path, 64, cache.path());
    QVERIFY(Near(thumb.pixelColor(32, 32), Qt::red));
}

void tst_KVImageThread::oversizedPictureRefused()
{
    QTemporaryDir dir;
    // A tiny file whose header claims 60000 x 60000 pixels.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(small.save(&buffer, "PNG"));
    }
    // IHDR width and height follow the 8-byte signature, the length and the chunk type.
    auto put32 = [&png](int At, quint32 V) {
        for (int i = 0; i < 4; ++i)
            png[At + i] = char((V >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, 60000);
    put32(20, 60000);
    put32(29, ~pruvoShell::UpdateCRC32(0xFFFFFFFFu, png.constData() + 12, 17));
    const QString path = dir.filePath("bomb.png");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(png);
    f.close();
    QVERIFY(KVLoadThumbnail(path, 64, QString()).isNull());
}

void tst_KVImageThread::iconsSkipKnownEntries()
{
    QTemporaryDir dir;
    QVERIFY(WriteText(dir.filePath("a.txt")));
    TFakeImageOwner owner;
    owner.Thumbnails = false;
    owner.Path = dir.path();
    owner.Add("..", KVAttr::Directory);
    owner.Add("a.txt");
    owner.Add("known.txt")->ImageIndex = 77;
    owner.Start();
    QVERIFY(owner.WaitDone());
    QCOMPARE(owner.Applied, 2);
    QCOMPARE(owner.List[0]->ImageIndex.load(), owner.Images.GetMimeIconIndex("inode/directory"));
    QCOMPARE(owner.List[1]->ImageIndex.load(), owner.Images.GetMimeIconIndex("text/plain"));
    QCOMPARE(owner.List[1]->OverlayIndex.load(), 0);
    QCOMPARE(owner.List[2]->ImageIndex.load(), 77);
    QCOMPARE(owner.Thread->Extractions(), 0);
}

// Icons of listed entries come from the listing's mode and extension (the disk is not read again),
// and reach the interface in batches: far fewer queued calls than results, the end told last.
void tst_KVImageThread::listedEntriesTakeTheirTypeFromTheListing()
{
    QTemporaryDir dir;
    QImage png(4, 4, QImage::Format_ARGB32);
    png.fill(Qt::green);
    QVERIFY(png.save(dir.filePath("picture"), "PNG"));
    TFakeImageOwner owner;
    owner.Thumbnails = false;
    owner.Path = dir.path();
    constexpr int Files = 3000;
    owner.Add("picture")->Mode = S_IFREG | 0644;
    owner.Add("sub", KVAttr::Directory)->Mode = S_IFDIR | 0755;
    for (int i = 0; i < Files; ++i)
        owner.Add(QStringLiteral("gone%1.txt").arg(i))->Mode = S_IFREG | 0644;

    struct TCallCounter : QObject
    {
        int Calls = 0;
        bool eventFilter(QObject *, QEvent *Event) override
        {
            Calls += Event->type() == QEvent::MetaCall;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    bool lateResult = false;
    QElapsedTimer walk;
    walk.start();
    owner.Start();
    owner.Thread->OnDone = [&](TKVImageThread *) { owner.Done = true; };
    const auto apply = owner.Thread->OnResult;
    owner.Thread->OnResult = [&](const TKVImageResult &R) {
        lateResult = lateResult || owner.Done;
        apply(R);
    };
    QVERIFY(owner.WaitDone());
    const qint64 frames = walk.elapsed() / 16;
    QCoreApplication::instance()->removeEventFilter(&counter);
    QCOMPARE(owner.Applied, Files + 2);
    QVERIFY(!lateResult);
    // One call a frame at most: a machine so loaded that the walk took many frames may make more
    // calls, never one per result.
    QVERIFY2(counter.Calls < std::max<qint64>(Files / 10, frames + 4),
             qPrintable(QStringLiteral("%1 calls in %2 frames").arg(counter.Calls).arg(frames)));
    // The content would say PNG: the listing knew a plain file without an extension.
    const auto iconOf = [&](const char16_t *Name) {
        return owner.List[owner.List.Find(Name)]->ImageIndex.load();
    };
    QCOMPARE(iconOf(u"picture"), owner.Images.GetMimeIconIndex("application/octet-stream"));
    QCOMPARE(iconOf(u"sub"), owner.Images.GetMimeIconIndex("inode/directory"));
    const int text = owner.Images.GetMimeIconIndex("text/plain");
    for (int i = 0; i < owner.List.Count(); ++i)
        if (owner.List[i]->GetFileName().startsWith(u"gone"))
            QCOMPARE(owner.List[i]->ImageIndex.load(), text);
}

// However long the owner takes over one result, one hand-over stops after half a frame of it and
// lets the event loop run; every result still arrives, once.
void tst_KVImageThread::slowOwnerGetsResultsByTheClock()
{
    // Each result holds the owner at least 0.7 ms, so half a frame takes at most 12 of them, however
    // slowly a loaded machine runs. Each hand-over is one event the loop delivers: the results
    // between two deliveries are counted, not timed. Without the clock's bound all 400 would come
    // in one go.
    constexpr int Files = 400;
    constexpr int PerHandOver = 8 / 0.7 + 1;
    TFakeImageOwner owner;
    owner.Thumbnails = false;
    owner.Path = QStringLiteral("/nowhere");
    for (int i = 0; i < Files; ++i)
        owner.Add(QStringLiteral("f%1.txt").arg(i))->Mode = S_IFREG | 0644;
    struct TTurns : QObject
    {
        int SinceTurn = 0;
        bool eventFilter(QObject *, QEvent *) override
        {
            SinceTurn = 0;
            return false;
        }
    } turns;
    QCoreApplication::instance()->installEventFilter(&turns);
    int mostSinceTurn = 0;
    owner.Start();
    const auto apply = owner.Thread->OnResult;
    owner.Thread->OnResult = [&](const TKVImageResult &R) {
        apply(R);
        QThread::usleep(700);
        mostSinceTurn = std::max(mostSinceTurn, ++turns.SinceTurn);
    };
    const bool done = owner.WaitDone();
    QCoreApplication::instance()->removeEventFilter(&turns);
    QVERIFY(done);
    QCOMPARE(owner.Applied, Files);
    QCOMPARE(owner.Thread->Delivered(), Files);
    QVERIFY2(mostSinceTurn <= PerHandOver,
             qPrintable(QStringLiteral("%1 results in one hand-over").arg(mostSinceTurn)));
}

// The nice values of this process's threads, from /proc: the interface thread's first.
QList<int> ThreadNiceValues()
{
    QList<int> values;
    const QString own = QString::number(QCoreApplication::applicationPid());
    QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    tasks.removeAll(own);
    tasks.prepend(own);
    for (const QString &task : tasks) {
        QFile f(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!f.open(QIODevice::ReadOnly)) continue;
        // The fields after the name, which ends at the last ')': nice is the 19th of the line.
        const QByteArray line = f.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 16) values << fields[16].toInt();
    }
    return values;
}

// On a busy machine the worker shares a processor with the interface: it runs at a lower
// priority, the interface thread keeps its own.
void tst_KVImageThread::workerYieldsToTheInterface()
{
    const int before = ThreadNiceValues().value(0);
    TKVShellImageList images;
    TKVImageThread thread(images, {}, 1, false, QStringLiteral("/nowhere"), 32);
    thread.ExpectMoreTasks(); // it waits for tasks until told there are no more
    bool done = false;
    thread.OnDone = [&](TKVImageThread *) { done = true; };
    thread.start();
    KV_TRY_VERIFY(ThreadNiceValues().mid(1).contains(std::min(before + 10, 19)));
    QCOMPARE(ThreadNiceValues().value(0), before);
    thread.FinishTasks();
    KV_TRY_VERIFY(done);
}

void tst_KVImageThread::generationRule()
{
    QTemporaryDir dir;
    QVERIFY(WriteText(dir.filePath("a.txt")));
    TFakeImageOwner owner;
    owner.Path = dir.path();
    owner.Add("a.txt");
    owner.Add("b.txt");
    owner.Start();
    // Let the walk end with its results still queued, then refill: they belong to the old list.
    QVERIFY(owner.Thread->wait(KVTestStallMs));
    ++owner.Generation;
    QCoreApplication::processEvents();
    QCOMPARE(owner.Applied, 0);
    QCOMPARE(owner.Dropped, 2);
    QCOMPARE(owner.ThumbOf(0), -1);

    TKVImageResult r;
    r.Generation = owner.Generation;
    r.Index = 1;
    r.ImageIndex = 3;
    QVERIFY(KVApplyImageResult(owner.List, owner.Generation, r));
    QCOMPARE(owner.List[1]->ImageIndex.load(), 3);
    QCOMPARE(owner.List[1]->ThumbnailIndex.load(), -1); // -2 left it alone
    r.Index = 2;                                        // past the end of a list that shrank
    QVERIFY(!KVApplyImageResult(owner.List, owner.Generation, r));
}

void tst_KVImageThread::nothingAddedAfterStop()
{
    QTemporaryDir dir;
    TFakeImageOwner owner;
    owner.Path = dir.path();
    for (int i = 0; i < 150; ++i) {
        const QString name = QString("p%1.png").arg(i);
        QVERIFY(WritePicture(dir.filePath(name), {300, 200}, QColor::fromHsv(i * 2, 200, 200)));
        owner.Add(name);
    }
    owner.Start();
    KV_TRY_VERIFY(owner.Images.ThumbnailCount() > 0);
    owner.Thread->Stop();
    const int count = owner.Images.ThumbnailCount();
    const int applied = owner.Applied;
    QTest::qWait(100);
    QCOMPARE(owner.Images.ThumbnailCount(), count);
    QCOMPARE(owner.Applied, applied);
    QVERIFY(!owner.Done);
    // What a stopped walk had not taken up goes with it, on its own thread: its owner, the
    // interface, never frees a large list's copies. Asked before it began, it takes up none.
    QCOMPARE(owner.Thread->PendingTasks(), size_t(0));
    TKVImageThread early(owner.Images, KVMakeImageTasks(owner.List), owner.Generation, true, owner.Path, 64);
    early.RequestStop();
    early.start();
    KV_TRY_VERIFY(early.isFinished());
    QCOMPARE(early.PendingTasks(), size_t(0));
    QCOMPARE(early.Extractions(), 0);
}

void tst_KVImageThread::stressRepeatedRefills()
{
    QTemporaryDir dir;
    QStringList names;
    for (int i = 0; i < 24; ++i) {
        names << QString("p%1.jpg").arg(i);
        QVERIFY(WritePicture(dir.filePath(names.last()), {160, 120}, QColor::fromHsv(i * 15, 255, 255)));
        names << QString("t%1.txt").arg(i);
        QVERIFY(WriteText(dir.filePath(names.last())));
    }
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    names << "sub";
    QRandomGenerator random(12);
    TFakeImageOwner owner;
    owner.Path = dir.path();
    for (int round = 0; round < 120; ++round) {
        // A refill: the old thread is stopped and joined before its entries go away.
        owner.Stop();
        owner.List.Clear();
        ++owner.Generation;
        if (round % 17 == 0) owner.Images.ClearThumbnails();
        const int n = int(random.bounded(names.size())) + 1;
        for (int i = 0; i < n; ++i) {
            const QString &name = names[int(random.bounded(names.size()))];
            owner.Add(name, name == "sub" ? KVAttr::Directory : KVAttr::Normal, random.bounded(8) == 0);
        }
        owner.Thumbnails = round % 5 != 0;
        owner.Start();
        // Draw what has arrived while the thread keeps adding.
        const int spins = int(random.bounded(4));
        for (int s = 0; s < spins; ++s) {
            QCoreApplication::processEvents();
            for (const auto &item : owner.List)
                if (item->ThumbnailIndex >= 0)
                    QVERIFY(!owner.Images.GetThumbnail(item->ThumbnailIndex).isNull());
        }
    }
    // The last list is finished whole.
    owner.Thumbnails = true;
    owner.Start();
    QVERIFY(owner.WaitDone());
    for (const auto &item : owner.List)
        QVERIFY(!owner.Images.GetThumbnail(item->ThumbnailIndex).isNull());
}

QTEST_MAIN(tst_KVImageThread)
#include "tst_KVImageThread.moc"
