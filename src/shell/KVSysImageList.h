#pragma once
// The program's icon registry: one index space of MIME icons shared by four size classes, the
// link emblem as the only overlay, and the thumbnail cache the icon thread fills.
//
// Index and thumbnail look-ups are safe from any thread; everything that makes or draws a
// QIcon or QPixmap (Draw, GetIcon, GetThumbnail of an icon-made entry) runs on the GUI thread.

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <map>
#include <tuple>
#include <vector>

class QIcon;
class QPainter;

namespace pruvoShell {

enum TKVShellImageSize : qint32 {
    sisSmall = 0,
    sisLarge = 1,
    sisExtraLarge = 2,
    sisJumbo = 3,
};

// Overlay indexes; 0 (or below) draws none.
constexpr int KVOverlayNone = 0;
constexpr int KVOverlayLink = 1;

// Icon widths of the four classes (icons are square). A jumbo size of 0 means the class is
// missing and falls back to extra large, then large.
struct TKVIconSizes
{
    int Small = 16;
    int Large = 32;
    int ExtraLarge = 48;
    int Jumbo = 256;
};

// Icons come from the desktop's theme; where it lacks one, from the theme installed with the program
// ("Adwaita"), so a bare desktop still shows real folder, file and drive pictures. Idempotent.
void KVUseFallbackIconTheme();

class TKVShellImageList
{
public:
    explicit TKVShellImageList(const TKVIconSizes &Sizes = TKVIconSizes());
    virtual ~TKVShellImageList();
    TKVShellImageList(const TKVShellImageList &) = delete;
    TKVShellImageList &operator=(const TKVShellImageList &) = delete;

    const int SmallSize;
    const int LargeSize;
    const int ExtraLargeSize;
    const int JumboSize;

    // The icon index of a path. With FromFile and an absolute path the file's content decides
    // its type; otherwise only the name and the attribute word do, and the disk is not touched.
    // Overlay, when given, becomes KVOverlayLink for a symbolic link (attribute or the file
    // itself), else KVOverlayNone. -1 for an empty name.
    int GetIconIndex(const QString &Path, quint32 Attributes, bool FromFile, int *Overlay = nullptr);
    // The icon of a listed entry from what the listing knew: its st_mode (a folder, a special
    // file, a link) and its name's extension, looked up once per extension. Nothing is read from
    // the disk and no name is matched per entry. Overlay as for GetIconIndex.
    int GetIconIndexOfType(QStringView Name, quint32 Attributes, quint32 Mode, int *Overlay = nullptr);
    // The index of a MIME type by name ("inode/directory") or of a theme icon ("drive-harddisk").
    int GetMimeIconIndex(const QString &MimeName);
    int GetNamedIconIndex(const QString &IconName);
    // The icon of a drive by its type (the drive list's DRIVE_* values): removable, optical,
    // network, RAM and fixed drives each have their own.
    int GetDriveIconIndex(int DriveType);
    // Theme name of an index (for tests and the drag image); empty when out of range.
    QString IconName(int Index) const;
    int IconCount() const;

    // GUI thread. Draws the icon of the size class at X, Y; selected or ghosted icons are mixed
    // half with white; an overlay above 0 draws the link emblem over the lower left corner.
    void Draw(QPainter &Painter, TKVShellImageSize Size, int X, int Y, int Index, bool Selected, bool Ghosted,
              int Overlay);
    // GUI thread. The icon as a square ARGB picture of the class's size, with its overlay.
    QImage GetIcon(int Index, TKVShellImageSize Size, int Overlay);
    // GUI thread. The same drawn for a screen of that device pixel ratio: Ratio times as many
    // pixels, marked with the ratio, so it stays sharp where it is drawn at its class's size.
    QImage GetIcon(int Index, TKVShellImageSize Size, int Overlay, qreal Ratio);
    // GUI thread. The small icon for a menu or a button, with its pictures for ratio 1 and 2.
    QIcon GetSmallIcon(int Index, int Overlay);
    bool GetIconSize(TKVShellImageSize Size, int &Width, int &Height) const;
    // The class actually used for a size class (jumbo falls back when missing).
    TKVShellImageSize ResolveSize(TKVShellImageSize Size) const;

    // Thumbnail cache. Keys are compared exactly: local and remote names differ by case, and
    // extension keys are stored in lower case by their makers.
    int GetThumbnailIndex(const QString &Key) const;
    int AddThumbnail(const QString &Key, const QImage &Bitmap);
    // An entry whose picture is the icon of IconIndex fitted into an Edge x Edge square; it is
    // made on the GUI thread the first time it is read, so worker threads never touch icons.
    int AddIconThumbnail(const QString &Key, int IconIndex, int Overlay, int Edge);
    // GUI thread for icon-made entries. Null for a position that is not (or no longer) valid.
    QImage GetThumbnail(int Position);
    int ThumbnailCount() const;
    void ClearThumbnails();

protected:
    // Renders one theme icon; a test may replace the theme. Runs on the GUI thread only.
    virtual QImage RenderIcon(const QString &IconName, const QString &GenericName, int Edge) const;

private:
    struct TIconEntry
    {
        QString IconName;
        QString GenericName;
    };
    struct TThumbEntry
    {
        QString Key;
        QImage Bitmap;
        int IconIndex = -1; // >= 0: still to be made from this icon
        int Overlay = 0;
        int Edge = 0;
    };

    int IndexOf(const QString &Key, const QString &IconName, const QString &GenericName);
    int SizeOf(TKVShellImageSize Size) const;
    QImage IconImage(int Index, int Edge);
    QImage IconWithOverlay(int Index, int Edge, int Overlay);
    QImage LinkEmblem(int Edge);

    mutable QMutex FIconLock;
    std::vector<TIconEntry> FIcons;
    QHash<QString, int> FIconByKey;
    QHash<QString, int> FIconByExt; // GetIconIndexOfType's: extensions, and kinds as "/kind"
    // GUI-thread caches of rendered pictures, by index and edge.
    std::map<std::pair<int, int>, QImage> FRendered;
    std::map<int, QImage> FEmblems;

    mutable QMutex FThumbLock;
    std::vector<TThumbEntry> FThumbs;
    QHash<QString, int> FThumbByKey; // first position of each key
    // Icon thumbnails already made, by icon, overlay and edge: each is scaled once, not per entry.
    std::map<std::tuple<int, int, int>, QImage> FIconThumbs;
};

// Fits an icon picture into a W x H frame: no larger than the frame, it is centred at its own
// size; a jumbo frame whose content is only a 48-pixel picture in its top left corner is centred
// at 48; any other larger picture is scaled into the frame with its aspect kept.
QImage KVIconToBitmap(const QImage &Icon, int Width, int Height);

} // namespace pruvoShell
