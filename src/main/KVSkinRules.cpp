/*
 * Turns a loaded skin into the values the window frame draws with, and lays out and names the
 * pieces of the toolbar and menus. Reads go through TKVFileSkin's getters, with the struct's
 * defaults as fallbacks, and image values become paths inside the skin's folder. Toolbar placement
 * depends only on the item list and the sizes given, and icon lookup takes its existence check as
 * a parameter.
 */
#include "main/KVSkinRules.h"

#include "core/KVFileSkin.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTextUtils.h"

#include <QDir>

namespace Korvabine {

bool KVSkinLoaded(const TKVFileSkin *Skin)
{
    return Skin && !Skin->FValues.isEmpty();
}

TKVMenuBarColors KVMenuBarColorsOf(const TKVFileSkin *Skin)
{
    // Without a skin, fixed dark and light greys replace the all-black colours an empty skin would
    // give; the fifth value is the search text colour.
    if (!KVSkinLoaded(Skin)) return {0x202020, 0xE0E0E0, 0x505050, 0xFFFFFF, 0xE0E0E0};
    return {Skin->mmainback, Skin->mmaintext, Skin->mmainoverback, Skin->mmainover, Skin->mtext};
}

QImage KVLoadImageFile(const QString &Path)
{
    constexpr qint64 maxSize = qint64(16) << 20;
    QByteArray bytes;
    if (Path.isEmpty() || !KVReadRegularFile(Path, bytes, nullptr, maxSize)) return QImage();
    return QImage::fromData(bytes);
}

QString KVSkinImageFile(const QString &SkinPath, const QString &Value)
{
    return Value.isEmpty() ? QString() : KVJoinPath(SkinPath, Value);
}

TKVWindowSkin KVReadWindowSkin(const TKVFileSkin &Skin)
{
    TKVWindowSkin s;
    // Each image key passes through KVSkinImageFile, so a missing or empty key gives an empty
    // path, except vbthumb, which defaults to vertthumb.png in the skin folder.
    const auto image = [&Skin](const char *Key, const QString &Default = QString()) {
        return KVSkinImageFile(Skin.SkinPath, Skin.GetString(QLatin1String(Key), Default));
    };
    // Numbers and colours fall back to TKVWindowSkin's member initialisers, so a key absent from
    // the skin keeps those defaults.
    s.tbheight = Skin.GetInteger(QStringLiteral("tbheight"), s.tbheight);
    s.tbtext = Skin.GetColor(QStringLiteral("tbtext"), s.tbtext);
    s.tbbackimg = image("tbbackimg");
    s.tbtopoffset = Skin.GetInteger(QStringLiteral("tbtopoffset"), s.tbtopoffset);
    s.tbbtnwidth = Skin.GetInteger(QStringLiteral("tbbtnwidth"), s.tbbtnwidth);
    s.tbbtnheight = Skin.GetInteger(QStringLiteral("tbbtnheight"), s.tbbtnheight);
    s.vbback = Skin.GetColor(QStringLiteral("vbback"), s.vbback);
    s.vbthumb = image("vbthumb", QStringLiteral("vertthumb.png"));
    s.vbbtnimgs = image("vbbtnimgs");
    s.vbbtnoverimgs = image("vbbtnoverimgs");
    s.vbwfimgunset = image("vbwfimgunset");
    s.vbwfimgover = image("vbwfimgover");
    s.vbwfimgset = image("vbwfimgset");
    s.bbdividerimg = image("bbdividerimg");
    s.bbbackimg = image("bbbackimg");
    s.bbtext = Skin.GetColor(QStringLiteral("bbtext"), s.bbtext);
    s.bbkeytext = Skin.GetColor(QStringLiteral("bbkeytext"), s.bbkeytext);
    s.bbover = Skin.GetColor(QStringLiteral("bbover"), s.bbover);
    return s;
}

const QList<TKVVertBarSlice> &KVVertBarSlices()
{
    // Slice 7 of the strips is not used.
    static const QList<TKVVertBarSlice> slices = {
        {"bSyncPathToRight", 0}, {"bSyncPathToLeft", 1}, {"bSelectAll", 2}, {"bClearSelection", 3},
        {"bCopyToRight", 4},     {"bCopyToLeft", 5},     {"bSort", 6},      {"bColCount", 8},
    };
    return slices;
}

QList<TKVToolPlace> KVPlaceToolButtons(const QList<TKVToolPlaceItem> &Items, int ClientWidth, int LeftMargin,
                                       int RightMargin, int TopMargin, int ButtonWidth, int ButtonHeight)
{
    const auto widthOf = [ButtonWidth](const TKVToolPlaceItem &Item) {
        return Item.Separator ? KVToolSeparatorWidth : ButtonWidth;
    };
    // Example: ClientWidth 300, margins 5, buttons 32, two right-aligned buttons. right starts at
    // 295 and drops by 36 twice to 223, where the first right button begins; the second goes at
    // 259 and ends at 291, one gap before the margin.
    int left = LeftMargin;
    int right = ClientWidth - RightMargin;
    for (const TKVToolPlaceItem &item : Items)
        if (item.AlignRight) right -= widthOf(item) + KVToolGap;
    QList<TKVToolPlace> places;
    places.reserve(Items.size());
    for (const TKVToolPlaceItem &item : Items) {
        TKVToolPlace place;
        place.Top = TopMargin;
        place.Height = ButtonHeight;
        place.Width = widthOf(item);
        place.AnchorRight = item.AlignRight;
        int &edge = item.AlignRight ? right : left;
        place.Left = edge;
        edge += place.Width + KVToolGap;
        places.append(place);
    }
    // leftEnd is the right edge of the last left-aligned button, or LeftMargin when there is none.
    int leftEnd = LeftMargin;
    for (const TKVToolPlace &place : places)
        if (!place.AnchorRight) leftEnd = place.Left + place.Width;
    // The right group runs left to right, so the ones hidden are its first.
    for (TKVToolPlace &place : places)
        if (place.AnchorRight) place.Hidden = place.Left < leftEnd + KVToolGap;
    return places;
}

QString KVToolIconFile(const QString &Icon, const QString &SkinDir,
                       const std::function<bool(const QString &Path)> &FileExists)
{
    if (Icon.isEmpty()) return QString();
    QString file = Icon;
    // The placeholder is replaced everywhere it occurs, in any case; both the icon and the
    // fallback are checked through FileExists.
    file.replace(QLatin1String("$(SKINDIR)"), SkinDir, Qt::CaseInsensitive);
    if (FileExists(file)) return file;
    const QString fallback = QDir(SkinDir).filePath(QStringLiteral("tb_noimage.png"));
    return FileExists(fallback) ? fallback : QString();
}

TKVMenuCaption KVParseMenuCaption(const QString &Caption, const QString &KeyText)
{
    TKVMenuCaption c;
    const qsizetype tab = Caption.indexOf(QLatin1Char('\t'));
    const QString caption = tab < 0 ? Caption : Caption.left(tab);
    // A KeyText that is not empty wins over the text after the tab; with neither, Shortcut is
    // empty.
    c.Shortcut = KeyText.isEmpty() ? (tab < 0 ? QString() : Caption.mid(tab + 1)) : KeyText;
    // "&Q. " and "&1  ": an ampersand, a letter or digit, a full stop or blank, a blank. Other
    // captions with an ampersand ("&Close Tab") are plain text with a mnemonic.
    const bool prefixed =
        caption.size() >= 4 && caption[0] == QLatin1Char('&') && caption[1].isLetterOrNumber() &&
        (caption[2] == QLatin1Char('.') || caption[2] == QLatin1Char(' ')) && caption[3] == QLatin1Char(' ');
    // Prefix keeps three characters, e.g. "&Q." of "&Q. Open", without the blank; Text starts
    // after the fourth.
    if (prefixed) {
        c.Prefix = caption.left(3);
        c.Text = caption.mid(4);
    } else {
        c.Text = caption;
    }
    return c;
}

int KVShortcutColumnWidth(int WidestHint)
{
    // Hints narrower than 8 count as 8, then 14 is added: a hint of 30 gives 44, an empty one 22.
    return qMax(8, WidestHint) + 14;
}

} // namespace Korvabine
