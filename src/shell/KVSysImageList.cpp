/*
 * Keeps one list of icon entries, each a theme icon name with a generic fallback, handed out as
 * integer indexes and found by a key: a MIME type, an icon name, a drive kind or a file name's
 * extension. Index lookups run under FIconLock, while pictures are rendered lazily on the GUI
 * thread per index and pixel edge and cached, with a link emblem painted in the lower left corner
 * when an overlay is asked for. Size classes map onto pixel edges given at construction. A
 * separate thumbnail list under FThumbLock holds either ready bitmaps or icon thumbnails that
 * GetThumbnail renders on first use, and KVIconToBitmap fits any picture centred into a
 * transparent frame.
 */
#include "shell/KVSysImageList.h"

#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>
#include <QThread>
#include <sys/stat.h>

namespace pruvoShell {

namespace {

// True only when an application object exists and the caller runs on its thread; the theme setup
// and all rendering caches are tied to that thread.
bool OnGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A row outside the image counts as fully transparent.
bool RowHasAlpha(const QImage &Image, int Row)
{
    if (Row < 0 || Row >= Image.height()) return false;
    const auto *line = reinterpret_cast<const QRgb *>(Image.constScanLine(Row));
    for (int x = 0; x < Image.width(); ++x)
        if (qAlpha(line[x]) != 0) return true;
    return false;
}

// Theme names that stand for a folder: any name beginning with "folder", plus "inode-directory".
bool IsFolderIcon(const QString &Name)
{
    return Name.startsWith(QLatin1String("folder")) || Name == QLatin1String("inode-directory");
}

// A badge with a bent arrow, where no theme has the link emblem.
QImage DrawnLinkEmblem(int Edge)
{
    // Pen widths grow with the edge: at Edge 16 the frame pen is max(1, 16/14) ≈ 1.14 and the
    // arrow 16/7 ≈ 2.29 pixels wide.
    QImage emblem(Edge, Edge, QImage::Format_ARGB32_Premultiplied);
    emblem.fill(Qt::transparent);
    QPainter p(&emblem);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal e = Edge;
    p.setPen(QPen(QColor(40, 40, 40), std::max(1.0, e / 14)));
    p.setBrush(QColor(250, 250, 250));
    p.drawRoundedRect(QRectF(0.5, 0.5, e - 1, e - 1), e / 5, e / 5);
    const qreal w = std::max(1.2, e / 7);
    p.setPen(QPen(QColor(30, 30, 30), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath shaft;
    shaft.moveTo(e * 0.28, e * 0.78);
    shaft.cubicTo(e * 0.28, e * 0.45, e * 0.42, e * 0.36, e * 0.7, e * 0.36);
    p.drawPath(shaft);
    // The arrowhead's tip sits at the end of the curved shaft, so the two read as one bent arrow.
    p.drawPolyline(
        QPolygonF({QPointF(e * 0.52, e * 0.2), QPointF(e * 0.72, e * 0.36), QPointF(e * 0.52, e * 0.52)}));
    return emblem;
}

} // namespace

// Changes nothing unless Adwaita's index.theme is found in a search path, and then replaces only
// an empty or "hicolor" setting, so a theme that was already chosen stays; the early return makes
// repeated calls cheap.
void KVUseFallbackIconTheme()
{
    static const QString fallback = QStringLiteral("Adwaita");
    const QString current = QIcon::fallbackThemeName();
    if (current == fallback) return;
    // Only when the theme is installed; "hicolor" is the freedesktop default and has almost nothing.
    for (const QString &folder : QIcon::themeSearchPaths())
        if (QFileInfo::exists(folder + QLatin1Char('/') + fallback + QStringLiteral("/index.theme"))) {
            if (current.isEmpty() || current == QLatin1String("hicolor"))
                QIcon::setFallbackThemeName(fallback);
            if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
                QIcon::setThemeName(fallback);
            return;
        }
}

// A size class whose edge is 0 has no pictures: GetIconSize reports false for it, and jumbo falls
// back to a smaller class.
TKVShellImageList::TKVShellImageList(const TKVIconSizes &Sizes)
    : SmallSize(Sizes.Small), LargeSize(Sizes.Large), ExtraLargeSize(Sizes.ExtraLarge), JumboSize(Sizes.Jumbo)
{
    if (OnGuiThread()) KVUseFallbackIconTheme();
}

TKVShellImageList::~TKVShellImageList()
{
    ClearThumbnails();
}

// --- icon indexes --------------------------------------------------------------------------------

int TKVShellImageList::IndexOf(const QString &Key, const QString &IconName, const QString &GenericName)
{
    // Indexes are handed out in order of first request and only appended; a key seen before
    // returns its first index, so the names given on the first call for a key are the ones kept.
    QMutexLocker lock(&FIconLock);
    const auto found = FIconByKey.constFind(Key);
    if (found != FIconByKey.constEnd()) return found.value();
    const int index = int(FIcons.size());
    FIcons.push_back({IconName, GenericName});
    FIconByKey.insert(Key, index);
    return index;
}

int TKVShellImageList::GetMimeIconIndex(const QString &MimeName)
{
    // QMimeDatabase may be used from any thread.
    const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForName(MimeName);
    // An unknown MIME name shares the octet-stream entry, with the generic text icon as its
    // fallback.
    if (!type.isValid())
        return IndexOf(QStringLiteral("application/octet-stream"), QStringLiteral("application-octet-stream"),
                       QStringLiteral("text-x-generic"));
    // Keyed by the type's own name, so every alias that resolves to one type shares a single
    // entry.
    return IndexOf(type.name(), type.iconName(), type.genericIconName());
}

int TKVShellImageList::GetNamedIconIndex(const QString &IconName)
{
    // The "icon:" prefix keeps named icons apart from MIME-type and "drive:" keys; a named icon
    // has no generic fallback.
    return IndexOf(QStringLiteral("icon:") + IconName, IconName, QString());
}

int TKVShellImageList::GetDriveIconIndex(int DriveType)
{
    switch (DriveType) {
    case DRIVE_REMOVABLE:
        return IndexOf(QStringLiteral("drive:removable"), QStringLiteral("drive-removable-media"),
                       QStringLiteral("media-removable"));
    case DRIVE_CDROM:
        return IndexOf(QStringLiteral("drive:optical"), QStringLiteral("drive-optical"),
                       QStringLiteral("media-optical"));
    case DRIVE_REMOTE:
        return IndexOf(QStringLiteral("drive:network"), QStringLiteral("folder-remote"),
                       QStringLiteral("network-server"));
    case DRIVE_RAMDISK:
        return IndexOf(QStringLiteral("drive:ram"), QStringLiteral("media-memory"),
                       QStringLiteral("media-flash"));
    // Fixed disks and every drive type not listed above share the hard-disk entry.
    default:
        return IndexOf(QStringLiteral("drive:fixed"), QStringLiteral("drive-harddisk"), QString());
    }
}

int TKVShellImageList::GetIconIndex(const QString &Path, quint32 Attributes, bool FromFile, int *Overlay)
{
    // The overlay is set before any return, so even an empty path reports the link flag from
    // Attributes.
    if (Overlay) *Overlay = (Attributes & KVAttr::ReparsePoint) ? KVOverlayLink : KVOverlayNone;
    if (Path.isEmpty()) return -1;
    const QMimeDatabase db;
    const bool absolute = Korvabine::KVIsAbsolutePath(Path);
    // Only an absolute path is looked at on disk; lstat sees a link itself, so a link to a folder
    // gets the link overlay and the link's own MIME type rather than the folder icon.
    if (FromFile && absolute) {
        struct stat st;
        if (::lstat(KVEncodeName(Path).constData(), &st) == 0) {
            if (Overlay && S_ISLNK(st.st_mode)) *Overlay = KVOverlayLink;
            if (S_ISDIR(st.st_mode)) return GetMimeIconIndex(QStringLiteral("inode/directory"));
            const QMimeType type = db.mimeTypeForFile(Path, QMimeDatabase::MatchDefault);
            return IndexOf(type.name(), type.iconName(), type.genericIconName());
        }
        // Gone since it was listed: the name and attributes still give a fitting icon.
    }
    if (Attributes & KVAttr::Directory) return GetMimeIconIndex(QStringLiteral("inode/directory"));
    // Only the last component is matched, by extension alone, so nothing is read:
    // "/home/a/notes.txt" is matched as "notes.txt".
    const QString name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return IndexOf(type.name(), type.iconName(), type.genericIconName());
}

// Works from the name and mode alone, with no disk access; each key's index is remembered in
// FIconByExt, so a repeated extension skips the MIME database.
int TKVShellImageList::GetIconIndexOfType(QStringView Name, quint32 Attributes, quint32 Mode, int *Overlay)
{
    if (Overlay)
        *Overlay = (Attributes & KVAttr::ReparsePoint) || S_ISLNK(Mode) ? KVOverlayLink : KVOverlayNone;
    // Kinds start with "/", which no extension holds.
    QString key;
    QString mime;
    if ((Attributes & KVAttr::Directory) || S_ISDIR(Mode)) {
        key = mime = QStringLiteral("inode/directory");
    } else if (S_ISFIFO(Mode)) {
        key = mime = QStringLiteral("inode/fifo");
    } else if (S_ISSOCK(Mode)) {
        key = mime = QStringLiteral("inode/socket");
    } else if (S_ISCHR(Mode)) {
        key = mime = QStringLiteral("inode/chardevice");
    } else if (S_ISBLK(Mode)) {
        key = mime = QStringLiteral("inode/blockdevice");
    } else {
        // From the last but one dot where there is one: "a.tar.gz" is no plain gzip file.
        const qsizetype dot = ExtensionDotOf(Name);
        // Traced: "a.tar.gz" gives dot 5, "a.tar" gives 1, key "tar.gz"; "photo.jpg" gives dot 5,
        // "photo" has no extension, key "jpg"; ".tar.gz" gives key "gz".
        if (dot > 0) {
            const qsizetype before = ExtensionDotOf(Name.left(dot));
            key = Name.mid(before > 0 ? before + 1 : dot + 1).toString();
        } else {
            // The leading "/" keeps these keys from meeting an extension key; the MIME name drops
            // it, e.g. "/application/x-executable" becomes "application/x-executable".
            key = mime = (Mode & 0111) ? QStringLiteral("/application/x-executable")
                                       : QStringLiteral("/application/octet-stream");
            mime.remove(0, 1);
        }
    }
    {
        // The lock is released before the lookup below, which takes FIconLock again inside
        // IndexOf.
        QMutexLocker lock(&FIconLock);
        const auto found = FIconByExt.constFind(key);
        if (found != FIconByExt.constEnd()) return found.value();
    }
    int index;
    if (!mime.isEmpty()) {
        index = GetMimeIconIndex(mime);
    } else {
        const QMimeDatabase db;
        // "x." gives the database a whole file name to match by extension: key "tar.gz" is looked
        // up as "x.tar.gz".
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + key, QMimeDatabase::MatchExtension);
        index = IndexOf(type.name(), type.iconName(), type.genericIconName());
    }
    // Two threads may both miss the cache and compute; they store the same index, since one key
    // always leads to the same IndexOf key.
    QMutexLocker lock(&FIconLock);
    FIconByExt.insert(key, index);
    return index;
}

QString TKVShellImageList::IconName(int Index) const
{
    QMutexLocker lock(&FIconLock);
    // An index out of range gives an empty name.
    return Index >= 0 && Index < int(FIcons.size()) ? FIcons[size_t(Index)].IconName : QString();
}

int TKVShellImageList::IconCount() const
{
    QMutexLocker lock(&FIconLock);
    return int(FIcons.size());
}

// --- size classes --------------------------------------------------------------------------------

TKVShellImageSize TKVShellImageList::ResolveSize(TKVShellImageSize Size) const
{
    // Jumbo without an edge falls back to extra-large, or to large when that is unset too; a value
    // outside the class range gives small. Extra-large asked for directly is not redirected, so
    // its edge may be 0.
    if (Size == sisJumbo && JumboSize <= 0) return ExtraLargeSize > 0 ? sisExtraLarge : sisLarge;
    if (Size < sisSmall || Size > sisJumbo) return sisSmall;
    return Size;
}

int TKVShellImageList::SizeOf(TKVShellImageSize Size) const
{
    switch (ResolveSize(Size)) {
    case sisLarge:
        return LargeSize;
    case sisExtraLarge:
        return ExtraLargeSize;
    case sisJumbo:
        return JumboSize;
    default:
        return SmallSize;
    }
}

bool TKVShellImageList::GetIconSize(TKVShellImageSize Size, int &Width, int &Height) const
{
    // Icons are square; false when the class has no edge.
    Width = Height = SizeOf(Size);
    return Width > 0;
}

// --- drawing (GUI thread) ------------------------------------------------------------------------

QImage TKVShellImageList::RenderIcon(const QString &IconName, const QString &GenericName, int Edge) const
{
    // Theme name first, then the generic name; the style's standard pictures are used only in a
    // widget application, picked by the name's pattern.
    QIcon icon = QIcon::fromTheme(IconName);
    if (icon.isNull() && !GenericName.isEmpty()) icon = QIcon::fromTheme(GenericName);
    // No theme icon: the style's generic pictures; an emblem has none (the caller draws its own).
    if (icon.isNull() && !IconName.startsWith(QLatin1String("emblem-")) &&
        qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QStyle::StandardPixmap sp = QStyle::SP_FileIcon;
        if (IconName == QLatin1String("folder-remote"))
            sp = QStyle::SP_DriveNetIcon;
        else if (IsFolderIcon(IconName) || IsFolderIcon(GenericName))
            sp = QStyle::SP_DirIcon;
        else if (IconName == QLatin1String("drive-removable-media"))
            sp = QStyle::SP_DriveFDIcon;
        else if (IconName == QLatin1String("drive-optical"))
            sp = QStyle::SP_DriveCDIcon;
        else if (IconName.startsWith(QLatin1String("drive")) || IconName.startsWith(QLatin1String("media")))
            sp = QStyle::SP_DriveHDIcon;
        icon = QApplication::style()->standardIcon(sp);
    }
    if (icon.isNull()) return QImage();
    // A theme without this size may return a smaller pixmap; IconImage brings it up to the edge.
    return icon.pixmap(Edge, Edge).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage TKVShellImageList::IconImage(int Index, int Edge)
{
    // FRendered and FEmblems are used without a lock, which holds only while every call comes from
    // the GUI thread.
    Q_ASSERT(OnGuiThread());
    const auto key = std::make_pair(Index, Edge);
    const auto found = FRendered.find(key);
    if (found != FRendered.end()) return found->second;
    // The entry is copied under the lock and rendered outside it, so other threads can keep adding
    // indexes meanwhile.
    TIconEntry entry;
    {
        QMutexLocker lock(&FIconLock);
        if (Index < 0 || Index >= int(FIcons.size())) return QImage();
        entry = FIcons[size_t(Index)];
    }
    QImage image = RenderIcon(entry.IconName, entry.GenericName, Edge);
    // A theme (or the style) without the size gives a smaller picture: it is drawn up to the edge,
    // or it would shrink to a speck where the large classes are fitted into a thumbnail.
    if (!image.isNull() && image.width() < Edge && image.height() < Edge)
        image = image.scaled(Edge, Edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A non-square result is centred in a square frame; a null rendering is cached too, so it is
    // not retried.
    if (!image.isNull() && (image.width() != Edge || image.height() != Edge))
        image = KVIconToBitmap(image, Edge, Edge);
    FRendered.emplace(key, image);
    return image;
}

QImage TKVShellImageList::LinkEmblem(int Edge)
{
    const auto found = FEmblems.find(Edge);
    if (found != FEmblems.end()) return found->second;
    // The emblem covers the lower left half of the icon, as the link arrow always has.
    const int e = std::max(8, Edge / 2);
    QImage emblem = RenderIcon(QStringLiteral("emblem-symbolic-link"), QString(), e);
    if (emblem.isNull())
        emblem = DrawnLinkEmblem(e);
    else if (emblem.width() != e)
        emblem = KVIconToBitmap(emblem, e, e);
    // Cached by the icon's edge, not the emblem's.
    FEmblems.emplace(Edge, emblem);
    return emblem;
}

QImage TKVShellImageList::GetIcon(int Index, TKVShellImageSize Size, int Overlay)
{
    return IconWithOverlay(Index, SizeOf(Size), Overlay);
}

QImage TKVShellImageList::GetIcon(int Index, TKVShellImageSize Size, int Overlay, qreal Ratio)
{
    // A ratio of 1 or less draws at the class edge; with ratio 2 and a 32-pixel class the icon is
    // rendered at 64 pixels and tagged so that it lays out as 32.
    if (Ratio <= 1.0) return GetIcon(Index, Size, Overlay);
    QImage image = IconWithOverlay(Index, qRound(SizeOf(Size) * Ratio), Overlay);
    if (!image.isNull()) image.setDevicePixelRatio(Ratio);
    return image;
}

QIcon TKVShellImageList::GetSmallIcon(int Index, int Overlay)
{
    QIcon icon;
    // A 1x and a 2x picture, so QIcon can pick the sharper one on scaled screens.
    for (const int ratio : {1, 2}) {
        const QImage image = IconWithOverlay(Index, SmallSize * ratio, Overlay);
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

QImage TKVShellImageList::IconWithOverlay(int Index, int edge, int Overlay)
{
    QImage image = IconImage(Index, edge);
    // Any positive Overlay draws the link emblem; a copy is painted so the cached picture in
    // FRendered stays without it.
    if (image.isNull() || Overlay <= 0) return image;
    image = image.copy();
    QPainter p(&image);
    const QImage emblem = LinkEmblem(edge);
    // Aligned to the bottom left corner of the icon.
    p.drawImage(0, edge - emblem.height(), emblem);
    return image;
}

void TKVShellImageList::Draw(QPainter &Painter, TKVShellImageSize Size, int X, int Y, int Index,
                             bool Selected, bool Ghosted, int Overlay)
{
    // On a scaled canvas the icon is rendered at device pixels and drawn at its size class.
    QImage image =
        GetIcon(Index, Size, Overlay, Painter.device() ? Painter.device()->devicePixelRatio() : 1.0);
    if (image.isNull()) return;
    if (Selected || Ghosted) {
        // Half the icon, half white, on the icon's own shape.
        image = image.copy();
        QPainter p(&image);
        // SourceAtop keeps the icon's alpha: transparent pixels stay transparent and only covered
        // pixels are lightened by half.
        p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        p.fillRect(image.rect(), QColor(255, 255, 255, 128));
    }
    Painter.drawImage(X, Y, image);
}

// --- thumbnails ----------------------------------------------------------------------------------

int TKVShellImageList::GetThumbnailIndex(const QString &Key) const
{
    QMutexLocker lock(&FThumbLock);
    // -1 for a key never added.
    return FThumbByKey.value(Key, -1);
}

int TKVShellImageList::AddThumbnail(const QString &Key, const QImage &Bitmap)
{
    QMutexLocker lock(&FThumbLock);
    const int index = int(FThumbs.size());
    FThumbs.push_back({Key, Bitmap, -1, 0, 0});
    // A repeated key adds a new position, but the key keeps pointing at its first one.
    if (!FThumbByKey.contains(Key)) FThumbByKey.insert(Key, index);
    return index;
}

int TKVShellImageList::AddIconThumbnail(const QString &Key, int IconIndex, int Overlay, int Edge)
{
    QMutexLocker lock(&FThumbLock);
    const int index = int(FThumbs.size());
    // Nothing is rendered here: the entry keeps the icon index, overlay and edge until
    // GetThumbnail first asks for it.
    FThumbs.push_back({Key, QImage(), IconIndex, Overlay, Edge});
    if (!FThumbByKey.contains(Key)) FThumbByKey.insert(Key, index);
    return index;
}

// A ready bitmap is returned at once; a deferred entry first tries FIconThumbs, shared by every
// thumbnail with the same icon, overlay and edge, and otherwise renders the jumbo icon fitted to
// its edge. That rendering goes through IconImage, so deferred entries must be read on the GUI
// thread.
QImage TKVShellImageList::GetThumbnail(int Position)
{
    int iconIndex = -1;
    int overlay = 0;
    int edge = 0;
    {
        QMutexLocker lock(&FThumbLock);
        if (Position < 0 || Position >= int(FThumbs.size())) return QImage();
        const TThumbEntry &entry = FThumbs[size_t(Position)];
        if (entry.IconIndex < 0) return entry.Bitmap;
        iconIndex = entry.IconIndex;
        overlay = entry.Overlay;
        edge = entry.Edge;
        const auto made = FIconThumbs.find({iconIndex, overlay, edge});
        if (made != FIconThumbs.end()) {
            FThumbs[size_t(Position)].Bitmap = made->second;
            FThumbs[size_t(Position)].IconIndex = -1;
            return made->second;
        }
    }
    // Made outside the lock: rendering may take a while and the icon thread keeps adding.
    const QImage icon = GetIcon(iconIndex, sisJumbo, overlay);
    const QImage made = icon.isNull() ? QImage() : KVIconToBitmap(icon, edge, edge);
    QMutexLocker lock(&FThumbLock);
    // A clear in between (only the GUI thread clears, so this is defensive) leaves nothing to fill.
    if (Position < int(FThumbs.size())) {
        TThumbEntry &entry = FThumbs[size_t(Position)];
        // Filled only when the position still holds the same deferred icon; the shared cache gets
        // the picture either way.
        if (entry.IconIndex == iconIndex && entry.Overlay == overlay && entry.Edge == edge) {
            entry.Bitmap = made;
            entry.IconIndex = -1;
        }
        FIconThumbs[{iconIndex, overlay, edge}] = made;
    }
    // A null picture (an invalid icon index) is stored as well, so later calls return null without
    // rendering.
    return made;
}

int TKVShellImageList::ThumbnailCount() const
{
    QMutexLocker lock(&FThumbLock);
    return int(FThumbs.size());
}

void TKVShellImageList::ClearThumbnails()
{
    QMutexLocker lock(&FThumbLock);
    // Positions restart at 0; rendered icons and emblems stay cached.
    FThumbs.clear();
    FThumbByKey.clear();
    FIconThumbs.clear();
}

// --- icon to bitmap ------------------------------------------------------------------------------

QImage KVIconToBitmap(const QImage &Icon, int Width, int Height)
{
    // The frame is at least 1×1, so a zero size still gives an image; a null icon gives it empty.
    QImage result(std::max(1, Width), std::max(1, Height), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    if (Icon.isNull()) return result;
    const QImage icon = Icon.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int iw = icon.width();
    const int ih = icon.height();
    QPainter p(&result);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only rows 48 and ih/2 are tested: a picture of 256×256 or more that is transparent on both
    // is taken as 48×48 in its top left corner and drawn unscaled in the centre.
    if (iw > 255 && ih > 255 && !RowHasAlpha(icon, 48) && !RowHasAlpha(icon, ih / 2)) {
        // A 48-pixel picture in the corner of a jumbo frame: show it at its own size.
        p.drawImage(QPoint((Width - 48) / 2, (Height - 48) / 2), icon, QRect(0, 0, 48, 48));
    } else if (iw <= Width && ih <= Height) {
        // Smaller pictures are centred unscaled: 16×16 in a 32×32 frame lands at (8, 8).
        p.drawImage(QPoint((Width - iw) / 2, (Height - ih) / 2), icon);
    } else {
        // Larger pictures are shrunk keeping their aspect: 512×256 into 256×256 becomes 256×128
        // drawn at (0, 64).
        const QSize fitted = QSize(iw, ih).scaled(Width, Height, Qt::KeepAspectRatio);
        const QRect target(QPoint((Width - fitted.width()) / 2, (Height - fitted.height()) / 2), fitted);
        p.drawImage(target, icon);
    }
    return result;
}

} // namespace pruvoShell
