#pragma once
// The colours a file list draws with: 20 basic colours and one colour per extension, kept in
// "korvabine.col".

#include "panes/filelist/KVFileList.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace Kvfilelistview {

enum TKVBasicColor : int {
    KVBACK = 0,
    KVFORE,
    KVFOLDER,
    KVDRIVE,
    KVREADONLY,
    KVHIDDEN,
    KVDESC,
    KVMB,
    KVGB,
    KVSIZE,
    KVTIME,
    KVATTR,
    KVSELECT,
    KVLINE,
    KVTBACK,
    KVTFORE,
    KVTOPENED,
    KVTFOCUSED,
    KVTLINE,
    KVTHINT,
};
constexpr int KVBasicColorCount = 20;

namespace KVColors {
constexpr TKVColor Black = 0x000000;
constexpr TKVColor White = 0xFFFFFF;
constexpr TKVColor Red = 0x0000FF;
constexpr TKVColor Blue = 0xFF0000;
constexpr TKVColor Grey = 0x808080;
// A high byte of 0xFF marks a system colour; its low byte is the system colour index.
constexpr TKVColor SystemFlag = 0xFF000000;
constexpr TKVColor SysWindow = SystemFlag | 5;
constexpr TKVColor SysWindowText = SystemFlag | 8;
constexpr TKVColor SysHighlight = SystemFlag | 13;
constexpr TKVColor SysHighlightText = SystemFlag | 14;
constexpr TKVColor SysBtnFace = SystemFlag | 15;
} // namespace KVColors

// A system colour becomes the desktop palette's colour of that role now; others pass unchanged.
TKVColor KVColorToRGB(TKVColor Color);
QColor KVToQColor(TKVColor Color);
TKVColor KVFromQColor(const QColor &Color);

// Six upper-case hex digits, red, green, blue.
QString ColorToRGBStr(TKVColor Color);
// Default unless the text is exactly 6 characters; a pair that is not hex gives 0.
TKVColor RGBStrToColor(const QString &Text, TKVColor Default);

// The lines of a colour map file's bytes, and whether they are in the current layout (else the older
// single-byte one).
QStringList KVColorFileLines(const QByteArray &Bytes, bool &Current);
// The key of basic colour Index (0 to 19) in the current or the older layout.
QLatin1String KVColorFileKey(int Index, bool Current);

class TKVFileColorMap
{
public:
    TKVFileColorMap();

    void SetDefault(); // the 20 basic colours only

    TKVColor GetBasic(TKVBasicColor Index) const { return FBasic[size_t(Index)]; }
    void SetBasic(TKVBasicColor Index, TKVColor Color) { FBasic[size_t(Index)] = Color; }

    // Extensions are matched without regard to case. An extension without a line (or with an
    // empty value) has the normal text colour.
    TKVColor GetExtension(const QString &Ext) const;
    bool ExtensionExists(const QString &Ext) const;
    // Appends a line, or sets the colour of the extension's line. Refuses an empty extension or
    // one holding "=" or a line break, which could not be read back.
    bool Add(const QString &Ext, TKVColor Color);
    // Only an extension that already has a colour is changed.
    void SetExtension(const QString &Ext, TKVColor Color);
    void Delete(const QString &Ext);
    void Clear(); // extension lines only
    int GetCount() const { return int(FLines.size()); }
    QString GetExtensions(int Index) const;

    void Assign(const TKVFileColorMap *Other);

    // False when the file cannot be read (load) or written (save); a failed load changes nothing.
    bool LoadFromFile(const QString &Path);
    bool SaveToFile(const QString &Path) const;

private:
    struct TExtLine
    {
        QString Ext;
        QString Value; // the colour text as stored
    };
    static QString KeyOf(const QString &Ext) { return Ext.toCaseFolded(); }
    void AppendLine(const QString &Ext, const QString &Value);
    void RebuildIndex();
    void LoadCurrent(const QStringList &Lines);
    void LoadOlder(const QStringList &Lines);

    std::array<TKVColor, KVBasicColorCount> FBasic{};
    std::vector<TExtLine> FLines;
    QHash<QString, int> FIndex; // folded extension -> its first line
};

} // namespace Kvfilelistview
