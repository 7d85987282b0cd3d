#pragma once
// Reads a skin's "conf.ini" and answers colour, integer and text lookups by key. The frequently
// drawn colours and the pane frame width are copied into fields at every load.

#include <QString>
#include <QStringList>
#include <functional>

// Six hexadecimal digits red, green, blue to a colour value with red in the low byte; Default when
// the text is not six characters long; a pair that is not hexadecimal counts as 0.
quint32 RGBStrToColor(const QString &Text, quint32 Default);

class TKVFileSkin
{
public:
    TKVFileSkin();

    // Reads the file at Path; a missing file changes nothing.
    void LoadFromFile(const QString &Path);
    QString GetString(const QString &Key, const QString &Default) const;
    quint32 GetColor(const QString &Key, quint32 Default) const;
    // Decimal, or hexadecimal with "0x" or "$"; never octal. Default for anything else.
    int GetInteger(const QString &Key, int Default) const;

    // Shows a message for a file whose first line is not the signature; the main window points
    // it at the message box. Loading goes on either way.
    std::function<void(const QString &Text)> OnInvalidSkin;

    QStringList FValues;
    QString SkinPath; // the loaded file's folder, no trailing separator

    // Colour fields hold their defaults until a file is loaded.
    quint32 lfoldersubtext1 = 0x000000, ldisksubtext1 = 0x000000, lfilesubtext1 = 0x000000;
    quint32 mmainback = 0x000000, mmaintext = 0x000000, mmainoverback = 0x5A5A5A, mmainover = 0x000000;
    quint32 mback = 0x000000, mtext = 0x000000, mdivider = 0x000000, mborder = 0x000000, mdisabled = 0x000000;
    quint32 mhighlight = 0x000000, mover = 0x000000, mrback = 0x000000, mrtext = 0x000000, mrover = 0x000000;
    quint32 lframelocal = 0x000000, lframearc = 0x000000, lframeftp = 0x000000, lframenet = 0x000000;
    quint32 lframeinactive = 0x000000, lframetree = 0x3C3C3C;
    quint32 ldrivesback = 0x202020, ldrivestext = 0xCCCCCC, ldriveshot = 0xFFFFFF, ldrivesframe = 0x1A1A1A;
    quint32 lfolderdivider = 0x3C3C3C;
    int lframewidth = 3;

private:
    qsizetype indexOfName(const QString &Key) const;
};

namespace Korvabine {
extern TKVFileSkin *KZSkin;
}
