/*
 * Tests the shell icon registry: how names, attributes and file modes map to one icon index per
 * MIME type, how icons are drawn with selection blending and a link emblem, how thumbnails are
 * stored and looked up, and how KVIconToBitmap fits an icon into a frame. A subclass overrides
 * RenderIcon to paint solid colours, so pixels drawn on a black canvas can be measured; Canvas and
 * PaintedWidth supply that canvas and read back the drawn width. Most tests build a fresh registry
 * so icon and thumbnail counts start empty, while realPictures changes the global QIcon theme
 * settings and restores them afterwards.
 */
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVSysImageList.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace pruvoShell;

namespace {

// A registry whose theme paints every icon as one opaque colour, so drawing can be measured.
class TSolidImageList : public TKVShellImageList
{
public:
    using TKVShellImageList::TKVShellImageList;
    // Counts calls to RenderIcon, and is mutable because RenderIcon is const; tests use it to show
    // that adding a thumbnail renders nothing and that reading a thumbnail again reuses the
    // picture already made.
    mutable int Renders = 0;

protected:
    // Ignores its second argument and paints the whole Edge by Edge square: blue for the link
    // emblem, red for every other icon, so an overlay can be told apart from the base icon by
    // colour.
    QImage RenderIcon(const QString &IconName, const QString &, int Edge) const override
    {
        ++Renders;
        QImage image(Edge, Edge, QImage::Format_ARGB32_Premultiplied);
        image.fill(IconName == QLatin1String("emblem-symbolic-link") ? QColor(Qt::blue) : QColor(Qt::red));
        return image;
    }
};

// Opaque black background, so any painted pixel differs from it and PaintedWidth can find the
// icon's right edge.
QImage Canvas(int Edge)
{
    QImage canvas(Edge, Edge, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::black);
    return canvas;
}

// Width of the painted (non-black) square from the top left corner.
int PaintedWidth(const QImage &Canvas)
{
    int w = 0;
    // Scans row 0 from the left until the first black pixel; a 48-pixel red icon drawn at 0,0 on a
    // 300-wide canvas gives 48, and a fully painted row gives the canvas width.
    while (w < Canvas.width() && Canvas.pixelColor(w, 0) != QColor(Qt::black))
        ++w;
    return w;
}

} // namespace

// Each private slot is a test; a slot ending in _data supplies the rows for the test of the same
// name.
class tst_KVSysImageList : public QObject
{
    Q_OBJECT
private slots:
    void sizeClassFallback_data();
    void sizeClassFallback();
    void mimeIndexesByName_data();
    void mimeIndexesByName();
    void mimeIndexFromFile();
    void linkOverlay();
    void iconsByType_data();
    void iconsByType();
    void drawBlendAndOverlay_data();
    void drawBlendAndOverlay();
    void thumbnailKeysAreExact();
    void iconThumbnailMadeOnRead();
    void clearThumbnails();
    void iconToBitmap_data();
    void iconToBitmap();
    void realPictures_data();
    void realPictures();
};

void tst_KVSysImageList::sizeClassFallback_data()
{
    QTest::addColumn<int>("extraLarge");
    QTest::addColumn<int>("jumbo");
    QTest::addColumn<int>("expected");
    // A value of 0 marks a size class as absent; the expected edge is jumbo if present, else extra
    // large, else the large edge of 32.
    QTest::newRow("jumbo present") << 48 << 256 << 256;
    QTest::newRow("no jumbo: extra large") << 48 << 0 << 48;
    QTest::newRow("neither: large") << 0 << 0 << 32;
}

void tst_KVSysImageList::sizeClassFallback()
{
    QFETCH(int, extraLarge);
    QFETCH(int, jumbo);
    QFETCH(int, expected);
    // The four edges fill the small, large, extra-large and jumbo classes in that order, as the
    // data columns show.
    TSolidImageList images({16, 32, extraLarge, jumbo});
    int w = 0, h = 0;
    QVERIFY(images.GetIconSize(sisJumbo, w, h));
    QCOMPARE(w, expected);
    QCOMPARE(h, expected);
    // Drawing the jumbo class uses the fallback list at its size.
    const int index = images.GetMimeIconIndex(QStringLiteral("text/plain"));
    QImage canvas = Canvas(300);
    QPainter p(&canvas);
    // Drawn at 0,0 so the painted width from the left edge equals the icon edge; the 300-pixel
    // canvas is wide enough for a 256 jumbo icon.
    images.Draw(p, sisJumbo, 0, 0, index, false, false, 0);
    p.end();
    QCOMPARE(PaintedWidth(canvas), expected);
}

void tst_KVSysImageList::mimeIndexesByName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<QString>("mime");
    // None of these exist: the name and attributes alone decide.
    QTest::newRow("text") << "report.txt" << quint32(KVAttr::Normal) << "text/plain";
    // An absolute path is not read when the flag is false, so the extension still decides even
    // though the file is missing.
    QTest::newRow("absolute, not read") << "/nowhere/report.txt" << quint32(KVAttr::Normal) << "text/plain";
    QTest::newRow("picture") << "photo.JPG" << quint32(KVAttr::Normal) << "image/jpeg";
    // The Directory attribute wins over the .jpg extension.
    QTest::newRow("folder attribute") << "photo.jpg" << quint32(KVAttr::Directory) << "inode/directory";
    QTest::newRow("parent placeholder") << "a" << quint32(KVAttr::Directory) << "inode/directory";
    QTest::newRow("unknown") << "blob.zzzq" << quint32(KVAttr::Normal) << "application/octet-stream";
}

void tst_KVSysImageList::mimeIndexesByName()
{
    QFETCH(QString, path);
    QFETCH(quint32, attributes);
    QFETCH(QString, mime);
    TKVShellImageList images;
    const int index = images.GetIconIndex(path, attributes, false);
    QVERIFY(index >= 0);
    QCOMPARE(index, images.GetMimeIconIndex(mime));
    // One index per type: asking again adds nothing.
    const int count = images.IconCount();
    QCOMPARE(images.GetIconIndex(path, attributes, false), index);
    QCOMPARE(images.IconCount(), count);
    // An empty path yields -1, meaning no icon.
    QCOMPARE(images.GetIconIndex(QString(), attributes, false), -1);
}

void tst_KVSysImageList::mimeIndexFromFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A PNG without an extension: only reading the file tells.
    const QString path = dir.filePath(QStringLiteral("picture"));
    QImage png(4, 4, QImage::Format_ARGB32);
    png.fill(Qt::green);
    // The format is given explicitly because the name has no extension to infer it from.
    QVERIFY(png.save(path, "PNG"));
    TKVShellImageList images;
    const int pngIndex = images.GetMimeIconIndex(QStringLiteral("image/png"));
    QCOMPARE(images.GetIconIndex(path, KVAttr::Normal, true), pngIndex);
    // Without reading, an extensionless name falls back to the generic type, not PNG.
    QVERIFY(images.GetIconIndex(path, KVAttr::Normal, false) != pngIndex);
    // A relative name is never read, whatever the flag says.
    QVERIFY(images.GetIconIndex(QStringLiteral("picture"), KVAttr::Normal, true) != pngIndex);
    // Reading an existing directory gives the folder icon even with no attributes set.
    QCOMPARE(images.GetIconIndex(dir.path(), 0, true),
             images.GetMimeIconIndex(QStringLiteral("inode/directory")));
}

void tst_KVSysImageList::linkOverlay()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("t.txt"));
    QFile f(target);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QString link = dir.filePath(QStringLiteral("l.txt"));
    // POSIX symlink returns 0 on success.
    QCOMPARE(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    TKVShellImageList images;
    int overlay = -1;
    images.GetIconIndex(link, KVAttr::Normal, true, &overlay);
    QCOMPARE(overlay, KVOverlayLink);
    images.GetIconIndex(target, KVAttr::Normal, true, &overlay);
    QCOMPARE(overlay, KVOverlayNone);
    // With no reading, the ReparsePoint attribute alone is enough to report the link overlay, even
    // for a name that does not exist.
    images.GetIconIndex(QStringLiteral("remote.txt"), KVAttr::Normal | KVAttr::ReparsePoint, false, &overlay);
    QCOMPARE(overlay, KVOverlayLink);
}

void tst_KVSysImageList::iconsByType_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<quint32>("attributes");
    QTest::addColumn<quint32>("mode");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<int>("overlay");
    // Regular file with no execute bits; the executable row differs only in mode 0755 and so gets
    // the executable type.
    const quint32 file = S_IFREG | 0644;
    const int none = KVOverlayNone, link = KVOverlayLink;
    // Nothing here exists: the mode and the name decide, never the disk.
    QTest::newRow("text") << "report.txt" << quint32(KVAttr::Normal) << file << "text/plain" << none;
    QTest::newRow("upper case") << "PHOTO.JPG" << quint32(KVAttr::Normal) << file << "image/jpeg" << none;
    QTest::newRow("two-part extension")
        << "src.tar.gz" << quint32(KVAttr::Normal) << file << "application/x-compressed-tar" << none;
    QTest::newRow("dots in the name")
        << "IMG.2024.05.jpg" << quint32(KVAttr::Normal) << file << "image/jpeg" << none;
    QTest::newRow("no extension") << "picture" << quint32(KVAttr::Normal) << file
                                  << "application/octet-stream" << none;
    QTest::newRow("hidden, no extension")
        << ".profile" << quint32(KVAttr::Normal) << file << "application/octet-stream" << none;
    QTest::newRow("executable") << "run" << quint32(KVAttr::Normal) << quint32(S_IFREG | 0755)
                                << "application/x-executable" << none;
    // A directory mode wins over the .jpg extension even with Normal attributes.
    QTest::newRow("folder by mode") << "photo.jpg" << quint32(KVAttr::Normal) << quint32(S_IFDIR | 0755)
                                    << "inode/directory" << none;
    // A link carrying the Directory attribute gets the folder icon plus the link overlay, while a
    // link with Normal attributes falls back to its extension.
    QTest::newRow("link to a folder") << "docs.txt" << quint32(KVAttr::Directory | KVAttr::ReparsePoint)
                                      << quint32(S_IFLNK | 0777) << "inode/directory" << link;
    QTest::newRow("link to a file") << "notes.txt" << quint32(KVAttr::Normal) << quint32(S_IFLNK | 0777)
                                    << "text/plain" << link;
    // For a pipe or device the mode decides, whatever the extension says.
    QTest::newRow("pipe") << "feed.txt" << quint32(KVAttr::Normal) << quint32(S_IFIFO | 0644) << "inode/fifo"
                          << none;
    QTest::newRow("device") << "tty.jpg" << quint32(KVAttr::Normal) << quint32(S_IFCHR | 0620)
                            << "inode/chardevice" << none;
}

void tst_KVSysImageList::iconsByType()
{
    QFETCH(QString, name);
    QFETCH(quint32, attributes);
    QFETCH(quint32, mode);
    QFETCH(QString, mime);
    QFETCH(int, overlay);
    TKVShellImageList images;
    int got = -1;
    // The overlay output is optional: the repeat call below leaves it out.
    const int index = images.GetIconIndexOfType(name, attributes, mode, &got);
    QCOMPARE(index, images.GetMimeIconIndex(mime));
    QCOMPARE(got, overlay);
    // Asked again, the same icon, and nothing added.
    const int count = images.IconCount();
    QCOMPARE(images.GetIconIndexOfType(name, attributes, mode), index);
    QCOMPARE(images.IconCount(), count);
}

void tst_KVSysImageList::drawBlendAndOverlay_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("ghosted");
    QTest::addColumn<int>("overlay");
    QTest::addColumn<QColor>("centre");
    QTest::addColumn<QColor>("lowerLeft");
    const QColor red(Qt::red);
    // Red mixed half and half with white: 255 stays, and (0 + 255) / 2 rounds to 128; near()
    // allows up to 2 per channel for rounding.
    const QColor washed(255, 128, 128);
    QTest::newRow("plain") << false << false << 0 << red << red;
    // A negative overlay draws no emblem at all.
    QTest::newRow("no overlay below 0") << false << false << -1 << red << red;
    QTest::newRow("selected") << true << false << 0 << washed << washed;
    QTest::newRow("ghosted") << false << true << 0 << washed << washed;
    // The emblem turns the lower left blue while the upper part stays red.
    QTest::newRow("link emblem") << false << false << KVOverlayLink << red << QColor(Qt::blue);
}

void tst_KVSysImageList::drawBlendAndOverlay()
{
    QFETCH(bool, selected);
    QFETCH(bool, ghosted);
    QFETCH(int, overlay);
    QFETCH(QColor, centre);
    QFETCH(QColor, lowerLeft);
    TSolidImageList images;
    const int index = images.GetMimeIconIndex(QStringLiteral("text/plain"));
    QImage canvas = Canvas(40);
    QPainter p(&canvas);
    // Large icon drawn at 4,4; the sample points below are offsets from that corner, (24, 8) in
    // the upper right and (3, 28) in the lower left quarter, so the large edge must exceed 28.
    images.Draw(p, sisLarge, 4, 4, index, selected, ghosted, overlay);
    p.end();
    auto near = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 &&
               qAbs(a.blue() - b.blue()) <= 2;
    };
    // On failure the message prints the actual colour found.
    QVERIFY2(near(canvas.pixelColor(4 + 24, 4 + 8), centre), qPrintable(canvas.pixelColor(28, 12).name()));
    QVERIFY2(near(canvas.pixelColor(4 + 3, 4 + 28), lowerLeft), qPrintable(canvas.pixelColor(7, 32).name()));
    // (2, 2) lies above and left of the icon drawn at 4,4, so it must stay untouched.
    QCOMPARE(canvas.pixelColor(2, 2), QColor(Qt::black)); // nothing outside the icon
}

void tst_KVSysImageList::thumbnailKeysAreExact()
{
    TKVShellImageList images;
    QImage a(8, 8, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::red);
    QImage b(8, 8, QImage::Format_ARGB32_Premultiplied);
    b.fill(Qt::blue);
    const int pa = images.AddThumbnail(QStringLiteral("/pics/Photo.jpg"), a);
    const int pb = images.AddThumbnail(QStringLiteral("/pics/photo.jpg"), b);
    // Thumbnail positions are handed out in insertion order from 0.
    QCOMPARE(pa, 0);
    QCOMPARE(pb, 1);
    // Two files that differ only in case keep their own pictures.
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral("/pics/Photo.jpg")), pa);
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral("/pics/photo.jpg")), pb);
    // Key matching is case sensitive; an unmatched key returns -1.
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral("/pics/PHOTO.jpg")), -1);
    QCOMPARE(images.GetThumbnail(pb).pixelColor(0, 0), QColor(Qt::blue));
    // A duplicate key is appended; look-ups keep answering the first.
    QCOMPARE(images.AddThumbnail(QStringLiteral("/pics/Photo.jpg"), b), 2);
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral("/pics/Photo.jpg")), pa);
    // Positions out of range, here 3 and -1, give a null image.
    QVERIFY(images.GetThumbnail(3).isNull());
    QVERIFY(images.GetThumbnail(-1).isNull());
}

void tst_KVSysImageList::iconThumbnailMadeOnRead()
{
    // No jumbo class, so an icon thumbnail can use at most the 48-pixel list.
    TSolidImageList images({16, 32, 48, 0});
    const int icon = images.GetMimeIconIndex(QStringLiteral("text/plain"));
    // Key, icon index, overlay 0 and a 96-pixel edge; the picture is made later, when it is first
    // read.
    const int pos = images.AddIconThumbnail(QStringLiteral(".txt"), icon, 0, 96);
    QCOMPARE(images.Renders, 0); // the adding thread never renders
    const QImage thumb = images.GetThumbnail(pos);
    QCOMPARE(thumb.size(), QSize(96, 96));
    // Without a jumbo list the 48-pixel icon is centred at its size, not blown up.
    QCOMPARE(thumb.pixelColor(48, 48), QColor(Qt::red));
    QCOMPARE(thumb.pixelColor(10, 10).alpha(), 0);
    const int renders = images.Renders;
    QCOMPARE(images.GetThumbnail(pos).cacheKey() != 0, true);
    // A second read must not call RenderIcon again.
    QCOMPARE(images.Renders, renders);
    // Entries of one icon share one made picture (each folder has a key of its own); another
    // size or overlay is made apart.
    const int other = images.AddIconThumbnail(QStringLiteral("/a/folder"), icon, 0, 96);
    // Equal cache keys mean both entries share the same image data.
    QCOMPARE(images.GetThumbnail(other).cacheKey(), thumb.cacheKey());
    const int smaller = images.AddIconThumbnail(QStringLiteral("/b/folder"), icon, 0, 64);
    QCOMPARE(images.GetThumbnail(smaller).size(), QSize(64, 64));
    const int linked = images.AddIconThumbnail(QStringLiteral("/c/folder"), icon, KVOverlayLink, 96);
    QVERIFY(images.GetThumbnail(linked).cacheKey() != thumb.cacheKey());
}

void tst_KVSysImageList::clearThumbnails()
{
    TKVShellImageList images;
    QImage a(8, 8, QImage::Format_ARGB32_Premultiplied);
    a.fill(Qt::red);
    images.AddThumbnail(QStringLiteral("/a.png"), a);
    // Icon index 0, no overlay, 32-pixel edge.
    images.AddIconThumbnail(QStringLiteral(".txt"), 0, 0, 32);
    images.ClearThumbnails();
    QCOMPARE(images.ThumbnailCount(), 0);
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral("/a.png")), -1);
    QCOMPARE(images.GetThumbnailIndex(QStringLiteral(".txt")), -1);
    QVERIFY(images.GetThumbnail(0).isNull());
    // After clearing, positions restart at 0.
    QCOMPARE(images.AddThumbnail(QStringLiteral("/b.png"), a), 0);
}

void tst_KVSysImageList::iconToBitmap_data()
{
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<QRect>("content");  // painted part of the icon
    QTest::addColumn<QRect>("expected"); // where it lands in a 96 x 96 frame
    // A 32 icon in a 96 frame is centred without scaling: (96 - 32) / 2 gives an offset of 32.
    QTest::newRow("small icon centred") << QSize(32, 32) << QRect(0, 0, 32, 32) << QRect(32, 32, 32, 32);
    // Only the painted 48-pixel part is kept and centred at (96 - 48) / 2 = 24, not scaled up with
    // the empty jumbo frame.
    QTest::newRow("48 in a jumbo frame") << QSize(256, 256) << QRect(0, 0, 48, 48) << QRect(24, 24, 48, 48);
    // Content larger than the frame is scaled down to fill it: 256 becomes 96.
    QTest::newRow("full jumbo scaled") << QSize(256, 256) << QRect(0, 0, 256, 256) << QRect(0, 0, 96, 96);
    // 192 by 96 is halved to 96 by 48 and centred vertically at (96 - 48) / 2 = 24.
    QTest::newRow("wide picture keeps aspect")
        << QSize(192, 96) << QRect(0, 0, 192, 96) << QRect(0, 24, 96, 48);
}

void tst_KVSysImageList::iconToBitmap()
{
    QFETCH(QSize, iconSize);
    QFETCH(QRect, content);
    QFETCH(QRect, expected);
    QImage icon(iconSize, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter(&icon).fillRect(content, Qt::red);
    const QImage result = KVIconToBitmap(icon, 96, 96);
    QCOMPARE(result.size(), QSize(96, 96));
    QRect painted;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            if (result.pixelColor(x, y).alpha() > 128) painted |= QRect(x, y, 1, 1);
    QCOMPARE(painted, expected);
}

// The pictures a user sees, from the installed theme and on a desktop without any theme: folders
// never share the file picture, drive kinds differ, a link shows an emblem, and a ratio-2 canvas
// gets an icon rendered at twice the size.
void tst_KVSysImageList::realPictures_data()
{
    QTest::addColumn<bool>("theme");
    QTest::newRow("installed theme") << true;
    QTest::newRow("no theme at all") << false;
}

void tst_KVSysImageList::realPictures()
{
    QFETCH(bool, theme);
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName(), fallback = QIcon::fallbackThemeName();
    // The guard restores the global theme settings on every exit, including a skip or a failed
    // check, so the no-theme row cannot leak into later tests.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(name);
        QIcon::setFallbackThemeName(fallback);
    });
    if (!theme) {
        // Empty search paths and names leave no theme at all to draw from.
        QIcon::setThemeSearchPaths({});
        QIcon::setThemeName(QString());
        QIcon::setFallbackThemeName(QString());
    }
    TKVShellImageList images;
    // Only the installed-theme row depends on that theme; the no-theme row always runs.
    if (theme && QIcon::fallbackThemeName() != QLatin1String("Adwaita"))
        QSKIP("the icon theme of the set-up script is not installed");
    const QImage folder =
        images.GetIcon(images.GetMimeIconIndex(QStringLiteral("inode/directory")), sisSmall, 0);
    const QImage file = images.GetIcon(images.GetMimeIconIndex(QStringLiteral("text/plain")), sisSmall, 0);
    QVERIFY(!folder.isNull() && !file.isNull());
    QVERIFY2(folder != file, "a folder has the picture of a file");

    QList<QImage> drives;
    // These drive kinds come from KVDriveList.h; every pair of their large icons must differ.
    for (int type : {DRIVE_REMOVABLE, DRIVE_FIXED, DRIVE_REMOTE, DRIVE_CDROM})
        drives << images.GetIcon(images.GetDriveIconIndex(type), sisLarge, 0);
    for (int a = 0; a < drives.size(); ++a) {
        QVERIFY(!drives[a].isNull());
        for (int b = a + 1; b < drives.size(); ++b)
            QVERIFY2(drives[a] != drives[b],
                     qPrintable(QStringLiteral("drive kinds %1 and %2 look alike").arg(a).arg(b)));
    }

    // The emblem sits on the lower left quarter and leaves the upper right alone.
    const QImage linked =
        images.GetIcon(images.GetMimeIconIndex(QStringLiteral("text/plain")), sisLarge, KVOverlayLink);
    const QImage plain = images.GetIcon(images.GetMimeIconIndex(QStringLiteral("text/plain")), sisLarge, 0);
    // On a 32-pixel large icon, (0, 16, 16, 16) is the lower left quarter and (16, 0, 16, 16) the
    // upper right.
    QVERIFY(linked.copy(0, 16, 16, 16) != plain.copy(0, 16, 16, 16));
    QCOMPARE(linked.copy(16, 0, 16, 16), plain.copy(16, 0, 16, 16));

    // At ratio 2, this 64-pixel canvas is 32 logical pixels, so a small icon drawn on it should
    // fill 32 device pixels and match the large icon pixel for pixel.
    QImage canvas(64, 64, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    {
        QPainter p(&canvas);
        images.Draw(p, sisSmall, 0, 0, images.GetMimeIconIndex(QStringLiteral("inode/directory")), false,
                    false, 0);
    }
    const QImage big =
        images.GetIcon(images.GetMimeIconIndex(QStringLiteral("inode/directory")), sisLarge, 0);
    QImage drawn = canvas.copy(0, 0, 32, 32);
    drawn.setDevicePixelRatio(1);
    // The large icon is converted to the canvas format so that both images hold pixels of the same
    // layout.
    QCOMPARE(drawn, big.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Builds the application object and runs every test slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_KVSysImageList)
#include "tst_KVSysImageList.moc"
