#pragma once
// The window skin's rules without a window: the skin keys the frame reads with their defaults,
// where each user-toolbar button goes, which picture a toolbar icon text names, and how a menu
// caption splits into its accelerator prefix, text and key hint.

#include <QImage>
#include <QList>
#include <QString>
#include <functional>

class TKVFileSkin;

namespace Korvabine {

// Whether a skin file was read: without one every colour is black, and the frame falls back to
// readable colours of its own.
bool KVSkinLoaded(const TKVFileSkin *Skin);

struct TKVMenuBarColors
{
    quint32 Back, Text, OverBack, Over, SearchText;
};
TKVMenuBarColors KVMenuBarColorsOf(const TKVFileSkin *Skin);

// What the window frame takes from a skin; image keys are full paths, empty for none.
struct TKVWindowSkin
{
    int tbheight = 51;
    quint32 tbtext = 0xC0C0C0;
    QString tbbackimg;
    int tbtopoffset = 4;
    int tbbtnwidth = 32;
    int tbbtnheight = 32;
    quint32 vbback = 0;
    QString vbthumb;
    QString vbbtnimgs, vbbtnoverimgs;
    QString vbwfimgunset, vbwfimgover, vbwfimgset;
    QString bbdividerimg, bbbackimg;
    quint32 bbtext = 0, bbkeytext = 0, bbover = 0;
};
TKVWindowSkin KVReadWindowSkin(const TKVFileSkin &Skin);
// The file an image key's value names inside the skin's folder; empty for an empty value.
QString KVSkinImageFile(const QString &SkinPath, const QString &Value);
// The picture in a file, read through the regular-file reader: a pipe or a device in its place,
// or a file over 16 MB, gives no picture; so does an empty path.
QImage KVLoadImageFile(const QString &Path);

// The vertical bar's buttons and their 16 x 16 slices of the skin's button strips.
struct TKVVertBarSlice
{
    const char *Button;
    int Slice;
};
const QList<TKVVertBarSlice> &KVVertBarSlices();

struct TKVToolPlaceItem
{
    bool Separator = false;
    bool AlignRight = false;
};
struct TKVToolPlace
{
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool AnchorRight = false; // follows the right edge when the window is resized
    bool Hidden = false;      // a right-aligned button with no room beside the left-aligned ones
    bool operator==(const TKVToolPlace &) const = default;
};
constexpr int KVToolSeparatorWidth = 15;
constexpr int KVToolGap = 4;
// Left-aligned buttons run from the left margin, right-aligned ones end a gap before the right
// margin, each in model order; separators are 15 wide, others ButtonWidth. When the window is too
// narrow the right group yields: its buttons that would meet the left group are hidden.
QList<TKVToolPlace> KVPlaceToolButtons(const QList<TKVToolPlaceItem> &Items, int ClientWidth, int LeftMargin,
                                       int RightMargin, int TopMargin, int ButtonWidth, int ButtonHeight);

// The picture file of a toolbar icon text: "$(SKINDIR)" stands for the skin folder; a file that
// does not exist falls back to the skin's "tb_noimage.png"; empty when neither exists or the icon
// text is empty.
QString KVToolIconFile(const QString &Icon, const QString &SkinDir,
                       const std::function<bool(const QString &Path)> &FileExists);

// A menu caption as drawn: Prefix is the accelerator column ("&Q." of "&Q. Open", only for
// captions written in that form), Text the caption after it, Shortcut the key hint after the tab,
// replaced by KeyText when the item has a key of its own.
struct TKVMenuCaption
{
    QString Prefix;
    QString Text;
    QString Shortcut;
    bool operator==(const TKVMenuCaption &) const = default;
};
TKVMenuCaption KVParseMenuCaption(const QString &Caption, const QString &KeyText);
// The width of a menu's key column for its widest key hint.
int KVShortcutColumnWidth(int WidestHint);

} // namespace Korvabine
