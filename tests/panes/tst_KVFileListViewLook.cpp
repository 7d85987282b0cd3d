// The file list in each of its styles, as drawn with the program's default colours, without a skin
// and with the default "black" skin on its scroll bars, saved as pictures at device pixel ratio 1
// and 2. Checked: folders and files do not share a picture, the details header is drawn, and the
// ratio-2 picture is really drawn at ratio 2.

#include "panes/filelist/KVFileListImages.h"
#include "panes/filelist/KVFileListView.h"
#include "support/KVTestWait.h"

#include "controls/KVScrollBar.h"
#include "shell/KVFileTypes.h"
#include "support/KVTestShots.h"
#include "support/KVTestSkin.h"

#include <QtTest>
#include <sys/stat.h>

using namespace Kvfilelistview;

namespace {
// Puts four folders and twelve files in the list between BeginUpdate and EndUpdate. Mode is set on
// each item that Add returns, so folders carry directory mode bits and files carry regular-file
// bits.
void Fill(TKVCustomFileListView &View)
{
    TKVFileList *list = View.FileList();
    list->BeginUpdate();
    list->Clear();
    for (const char *Folder : {"Documents", "Music", "Pictures", "projects"})
        list->Add(QString::fromLatin1(Folder), QString(), 0, 0, KVAttr::Directory)->Mode = S_IFDIR | 0755;
    // The size is multiplied before Add uses it, so the first file gets 3600, the second 10800,
    // and the twelfth 1200 × 3^12 = 637729200. This gives size texts of many lengths.
    quint64 size = 1200;
    for (const char *File : {"notes.txt", "photo.png", "report.pdf", "archive.zip", "setup.sh", "README.md",
                             "movie.mkv", "song.ogg", "table.csv", "index.html", "main.cpp", "data.json"})
        list->Add(QString::fromLatin1(File), size *= 3, KVFileTime::FromUnix(1700000000), 0)->Mode =
            S_IFREG | 0644;
    list->EndUpdate();
}

// Applies the skin's track, button and thumb pictures to both scroll bars. It then sets how thick
// the bars are and lays the view out again.
void DressWithSkin(TKVCustomFileListView &View, const TKVTestSkin &Skin)
{
    const QImage Track = Skin.Image("scrollbg"), Button = Skin.Image("scrollbtn"),
                 Thumb = Skin.Image("scrollthumb");
    for (TKVScrollBar *Bar : {View.VScrollBar(), View.HScrollBar()}) {
        Bar->SetImageBackground(Track);
        Bar->SetImageButton(Button);
        Bar->SetImageThumb(Thumb);
        // The button size follows the button picture's height, so the skinned arrows are not
        // scaled.
        Bar->SetButtonSize(Button.height());
    }
    // The track picture's width sets the vertical bar's width here and the horizontal bar's height
    // on the next line. Only the cross-axis size changes.
    View.VScrollBar()->resize(Track.width(), View.VScrollBar()->height());
    View.HScrollBar()->resize(View.HScrollBar()->width(), Track.width());
    // Changing the bar sizes does not move the list area by itself. UpdateDisplay(true) lays the
    // view out again with the new bar thickness.
    View.UpdateDisplay(true);
}

// How different two areas of a picture are, summed over their pixels.
qint64 AreaDistance(const QImage &Img, const QRect &A, const QRect &B)
{
    // B is read at the same offsets as A, so B must be at least A's size and both must lie inside
    // the picture. Alpha is ignored, and one fully differing pixel adds up to 765.
    qint64 Sum = 0;
    for (int Y = 0; Y < A.height(); ++Y)
        for (int X = 0; X < A.width(); ++X) {
            const QRgb P = Img.pixel(A.x() + X, A.y() + Y), Q = Img.pixel(B.x() + X, B.y() + Y);
            Sum +=
                std::abs(qRed(P) - qRed(Q)) + std::abs(qGreen(P) - qGreen(Q)) + std::abs(qBlue(P) - qBlue(Q));
        }
    return Sum;
}
} // namespace

class tst_KVFileListViewLook : public QObject
{
    Q_OBJECT
private slots:
    // Builds eight rows, one with and one without the skin for each style. The style goes in as an
    // int and is cast back in styles().
    void styles_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("skinned");
        const QList<QPair<const char *, TKVListStyle>> Styles{
            {"auto", qlsAuto}, {"names", qlsNames}, {"details", qlsDetails}, {"thumbnails", qlsThumbnails}};
        for (const auto &S : Styles) {
            QTest::addRow("%s-no-skin", S.first) << int(S.second) << false;
            QTest::addRow("%s-black-skin", S.first) << int(S.second) << true;
        }
    }
    void styles()
    {
        QFETCH(int, style);
        QFETCH(bool, skinned);
        TKVFileListView View;
        // The list pictures are installed before the items are added and before the view is shown,
        // so the first paint already has icons.
        KVInstallListImages(View);
        View.resize(420, 260);
        View.SetListStyle(TKVListStyle(style));
        Fill(View);
        if (skinned) {
            // The skin is read from the source tree. If it fails to load, the row fails rather
            // than checking an unskinned view.
            const TKVTestSkin Skin(QStringLiteral(KV_SOURCE_DIR) + "/data/skin/black");
            QVERIFY(Skin.Loaded());
            DressWithSkin(View, Skin);
        }
        View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
        // Row 0 takes the cursor, so rows 1 and 4, compared below, are drawn with the same
        // unfocused background.
        View.SetItemIndex(0);
        // Lets the pending paint and layout events run before the grab.
        QCoreApplication::processEvents();

        // RGB32 gives every pixel an opaque alpha, so equal colours compare equal pixel by pixel.
        const QImage Img = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (style == qlsDetails) {
            // Rows 1 (a folder) and 4 (a file), neither focused: their icon cells must differ.
            const QRect Folder = View.GetItemRect(View.FileList()->GetItems(1));
            const QRect File = View.GetItemRect(View.FileList()->GetItems(4));
            // The icon cell is taken to be the header width at the row's left edge. The 500
            // threshold means a shared picture would differ by less than one full pixel's worth.
            const int Icon = View.GetListHeaderWidth();
            QVERIFY2(AreaDistance(Img, QRect(Folder.left(), Folder.top(), Icon, Folder.height()),
                                  QRect(File.left(), File.top(), Icon, File.height())) > 500,
                     "a folder shows the picture of a file");
            // The attribute column holds a whole permission text.
            const TKVFileListField *Attr = View.GetFields()->GetItem(qfifAttr);
            // The attribute column must fit a ten-character permission string plus 10 px of
            // margin.
            QVERIFY(Attr->Shown && Attr->Width - 10 >= View.fontMetrics().horizontalAdvance("drwxr-xr-x"));
            // The rule under the titles: the header's last row differs from the list below it.
            const int Rule = View.HeaderHeight() - 1;
            QVERIFY(Img.pixel(View.width() / 2, Rule) != Img.pixel(View.width() / 2, 2));
        }
        // Without a ratio-2 screen the helper returns a null picture, and the row is skipped
        // rather than failed.
        const QImage Sharp = KVSaveShotsAtRatios(&View, QString());
        if (Sharp.isNull()) QSKIP("no screen at device pixel ratio 2 (run the test through ctest)");
        QVERIFY2(KVHasDeviceDetail(Sharp), "the list at ratio 2 is a scaled-up ratio-1 picture");
    }

    void textsThatFitAreNotCut()
    {
        // Names without an extension (file00001 ...) and extensions whose column is as wide as
        // their widest text: drawn whole at ratio 1 and 2, in a pane narrow enough to scroll.
        TKVFileListView View;
        KVInstallListImages(View);
        View.SetListStyle(qlsDetails);
        TKVFileList *list = View.FileList();
        list->BeginUpdate();
        list->Clear();
        // Makes eight names file00001 to file00008 (arg pads to five digits with zeros) and three
        // names with extensions, all of size 2.
        for (int i = 1; i <= 8; ++i)
            list->Add(QStringLiteral("file%1").arg(i, 5, 10, QLatin1Char('0')), 2,
                      KVFileTime::FromUnix(1700000000), 0);
        for (const char *File : {"notes.txt", "photo.jpeg", "clip.webm"})
            list->Add(QString::fromLatin1(File), 2, KVFileTime::FromUnix(1700000000), 0);
        list->EndUpdate();
        View.resize(300, 240);
        View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
        const TKVFileListField *Name = View.GetFields()->GetItem(qfifName);
        const TKVFileListField *Ext = View.GetFields()->GetItem(qfifExt);
        // Lists the names of items flagged NameTruncated, joined by spaces. An empty string means
        // nothing was cut. Each use follows a grab(), which paints the view at the current width
        // and ratio.
        auto Cut = [&] {
            QStringList Names;
            for (int i = 0; i < list->Count(); ++i)
                if (list->GetItems(i)->NameTruncated) Names << list->GetItems(i)->GetFileName();
            return Names.join(' ');
        };
        // Tries the widths 240, 270 and so on up to 420. A width is skipped when the name or
        // extension column lacks 10 px beyond its widest text, since there a cut is allowed.
        for (int Width = 240; Width <= 420; Width += 30) {
            View.resize(Width, 240);
            QCoreApplication::processEvents();
            if (Name->Width < Name->MaxWidth + 10 || Ext->Width < Ext->MaxWidth + 10) continue;
            for (const qreal Ratio : {1.0, 2.0}) {
                // A ratio the screen cannot give is skipped, not failed.
                if (!KVPlaceAtRatio(&View, Ratio)) continue;
                View.grab();
                QVERIFY2(Cut().isEmpty(),
                         qPrintable(QStringLiteral("%1 px at %2: %3").arg(Width).arg(Ratio).arg(Cut())));
            }
        }
        // Goes back to the first width so the saved shots show the narrow, scrolling pane.
        View.resize(300, 240);
        QCoreApplication::processEvents();
        KVSaveShotsAtRatios(&View, QString());
        // A name column narrower than its names still cuts them.
        View.GetFields()->GetItem(qfifName)->FixedWidth = 40;
        View.UpdateDisplay(false);
        View.grab();
        QVERIFY(!Cut().isEmpty());
    }

    // Two folders with no list pictures installed. Their sizes are set only after the first
    // layout, so the column was sized without them.
    void sizeOnTheCursorRowIsNotCut()
    {
        // A folder size filled in after the layout may be wider than its column: every row draws
        // it whole, running out to the left, the cursor row as the others.
        TKVFileListView View;
        View.SetListStyle(qlsDetails);
        TKVFileList *list = View.FileList();
        list->BeginUpdate();
        list->Clear();
        for (const char *Folder : {"first", "second"})
            list->Add(QString::fromLatin1(Folder), QString(), 0, 0, KVAttr::Directory)->Mode = S_IFDIR | 0755;
        list->EndUpdate();
        View.resize(420, 200);
        View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
        const QString Text = QStringLiteral("4.88 KB");
        const int TextWidth = View.fontMetrics().horizontalAdvance(Text);
        TKVFileListField *Size = View.GetFields()->GetItem(qfifSize);
        // The size column gets half the text's width plus 10 px. For a 50 px text that is 35 px,
        // so 15 px of text must run out to the left.
        Size->FixedWidth = TextWidth / 2 + 10;
        View.UpdateDisplay(false);
        for (int i = 0; i < list->Count(); ++i) {
            // 5000 bytes is 4.88 KB (5000 / 1024 ≈ 4.883). The two state calls mark each folder's
            // size as computed, so the number is drawn.
            list->GetItems(i)->Size = 5000;
            list->GetItems(i)->SetFolderSizeState(1);
            list->GetItems(i)->SetFolderSizeDone(true);
        }
        View.SetItemIndex(0);
        View.Repaint();
        QVERIFY(Size->Shown);
        // Adds up the shown columns before the size column, starting 5 px past the header width.
        // Location and custom columns are skipped. The result is the x where the size column
        // starts.
        int Left = View.GetListHeaderWidth() + 5;
        for (int i = 0; i < View.GetFields()->GetCount(); ++i) {
            const TKVFileListField *F = View.GetFields()->GetItems(i);
            if (F->Field == qfifSize) break;
            if (F->Visible && F->Shown && F->Field != qfifLocation && F->Field < qfifCustom) Left += F->Width;
        }
        const QImage Img = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Pixels of text left of the column: what runs out of it.
        const auto Overflow = [&](int Index) {
            const QRect Row = View.GetItemRect(list->GetItems(Index));
            int Ink = 0;
            for (int Y = Row.top() + 1; Y < Row.bottom(); ++Y) {
                const QRgb Back = Img.pixel(Left - TextWidth - 3, Y);
                for (int X = Left - TextWidth; X < Left; ++X)
                    Ink += Img.pixel(X, Y) != Back;
            }
            return Ink;
        };
        // Row 0 must hold the cursor; otherwise Overflow(0) would not test the cursor row.
        QCOMPARE(View.GetItemFocused(), list->GetItems(0));
        QVERIFY2(Overflow(1) > 0, "the size is not wider than its column");
        QVERIFY2(Overflow(0) > 0, "the size is cut on the cursor row");
        KVSaveShotsAtRatios(&View, QString());
    }

    void rootDriveReadsAsAName()
    {
        // The root file system's entry: "/" and its label, never "/: /".
        TKVFileListView View;
        View.resize(300, 120);
        View.SetListStyle(qlsThumbnails);
        TKVFileList *list = View.FileList();
        list->BeginUpdate();
        list->Clear();
        // The root entry has "/" both as its name and as its second text. The label is read from
        // the layout, without showing the view.
        list->Add(QStringLiteral("/"), QStringLiteral("/"), 0, 0, KVAttr::Drive);
        list->EndUpdate();
        QCOMPARE(View.Layout().ThumbnailLabel(*list->GetItems(0)), QStringLiteral("/"));
    }

    void driveRowsShowVolumeNames_data()
    {
        QTest::addColumn<int>("style");
        QTest::newRow("details") << int(qlsDetails);
        QTest::newRow("thumbnails") << int(qlsThumbnails);
    }
    void driveRowsShowVolumeNames()
    {
        // A drive row shows its volume's label or mount point name, never a letter with a colon.
        QFETCH(int, style);
        TKVFileListView View;
        KVInstallListImages(View);
        View.resize(420, 200);
        View.SetListStyle(TKVListStyle(style));
        TKVFileList *list = View.FileList();
        list->BeginUpdate();
        list->Clear();
        list->Add(QStringLiteral("notes.txt"), 2, KVFileTime::FromUnix(1700000000), 0)->Mode = S_IFREG | 0644;
        const QStringList Names{"/", "USB STICK", "python"};
        for (const QString &Name : Names)
            list->Add(QString(Name.at(0).toUpper()), Name, 0, 0, KVAttr::Drive);
        list->EndUpdate();
        View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
        int Widest = 0;
        for (int i = 1; i < list->Count(); ++i) {
            const TKVFileItem *Drive = list->GetItems(i);
            QCOMPARE(View.Layout().ThumbnailLabel(*Drive), Names.at(i - 1));
            // Widest is the advance of the widest Ext() text among the drives. The layout's drive
            // name width must equal it exactly.
            Widest = std::max(Widest, View.fontMetrics().horizontalAdvance(Drive->Ext()));
        }
        // The name column of the drives holds the names and no room for a letter.
        QCOMPARE(View.Layout().DriveNameWidth, Widest);
        const QImage Sharp = KVSaveShotsAtRatios(&View, QString());
        // A null picture (no ratio-2 screen) passes here, unlike in styles(), where the row is
        // skipped.
        QVERIFY(Sharp.isNull() || KVHasDeviceDetail(Sharp));
    }

    void thumbnailDrivesAsLargeAsFolders()
    {
        // In the thumbnails view a drive's picture fills the frame as a folder's does.
        TKVFileListView View;
        KVInstallListImages(View);
        View.resize(520, 240);
        View.SetListStyle(qlsThumbnails);
        TKVFileList *list = View.FileList();
        list->BeginUpdate();
        list->Clear();
        list->Add(QStringLiteral("Documents"), QString(), 0, 0, KVAttr::Directory)->Mode = S_IFDIR | 0755;
        for (const QString &Name : {QStringLiteral("/"), QStringLiteral("USB STICK")})
            list->Add(QString(Name.at(0).toUpper()), Name, 0, 0, KVAttr::Drive);
        list->EndUpdate();
        View.show();
        QVERIFY(QTest::qWaitForWindowExposed(&View, KVTestStallMs));
        // Waits until every item has a thumbnail index other than -1, so the grab shows real
        // pictures and not placeholders.
        KV_TRY_VERIFY(std::all_of(list->begin(), list->end(),
                                  [](const auto &Item) { return Item->ThumbnailIndex != -1; }));
        const QImage Shot = View.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const int Thumb = View.ThumbSize();
        // The rows of the picture frame that differ from the list's background.
        const auto InkHeight = [&](const TKVFileItem *Item) {
            const QRect Cell = View.GetItemRect(Item);
            // The frame is a Thumb-sized square centred across the cell, 6 px below the cell's
            // top. Its top-left pixel is taken as background.
            const QRect Frame(Cell.left() + (Cell.width() - Thumb) / 2, Cell.top() + 6, Thumb, Thumb);
            const QRgb Back = Shot.pixel(Frame.left(), Frame.top());
            int Top = -1, Bottom = -1;
            for (int Y = Frame.top(); Y <= Frame.bottom() && Y < Shot.height(); ++Y)
                for (int X = Frame.left(); X <= Frame.right() && X < Shot.width(); ++X)
                    if (Shot.pixel(X, Y) != Back) {
                        if (Top < 0) Top = Y;
                        Bottom = Y;
                        break;
                    }
            return Top < 0 ? 0 : Bottom - Top + 1;
        };
        const int Folder = InkHeight(list->GetItems(0));
        // The folder must fill more than a third of the frame, or the comparison below would prove
        // little.
        QVERIFY(Folder > Thumb / 3);
        for (int i = 1; i < list->Count(); ++i)
            QVERIFY2(InkHeight(list->GetItems(i)) * 10 >= Folder * 8,
                     qPrintable(QStringLiteral("%1: %2 against %3")
                                    .arg(list->GetItems(i)->Ext())
                                    .arg(InkHeight(list->GetItems(i)))
                                    .arg(Folder)));
        // Unlike the other tests, this one needs the ratio-2 shots and fails without them.
        QVERIFY(!KVSaveShotsAtRatios(&View, QStringLiteral("thumbnail-drives")).isNull());
    }
};

QTEST_MAIN(tst_KVFileListViewLook)
#include "tst_KVFileListViewLook.moc"
