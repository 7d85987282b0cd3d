/*
 * Turns a listing's permission text into a permission number, and a permission number into mode
 * bits. FTPStrToAttr reads the three rwx triplets and their special bits; FTPAttrToMode reads the
 * number back one decimal digit at a time.
 */
#include "remote/KVFTPAttr.h"

int FTPStrToAttr(const QString &Text)
{
    const auto at = [&Text](int Position) {
        return Position < Text.size() ? Text.at(Position) : QChar(u'-');
    };
    // Triplets start at characters 2, 5 and 8 (counted from 1); the special bit of each sits in
    // its execute place: setuid, setgid, sticky.
    const struct
    {
        int First;
        int Scale;
        char16_t Special;
        int SpecialBit;
    } triplets[] = {{1, 100, u's', 4}, {4, 10, u's', 2}, {7, 1, u't', 1}};
    int attr = 0;
    int special = 0;
    for (const auto &t : triplets) {
        int digit = 0;
        if (at(t.First) == u'r') digit += 4;
        if (at(t.First + 1) == u'w') digit += 2;
        const QChar x = at(t.First + 2);
        if (x == u'x' || x == t.Special) digit += 1;
        if (x.toLower() == t.Special) special += t.SpecialBit;
        attr += digit * t.Scale;
    }
    return special * 1000 + attr;
}

quint32 FTPAttrToMode(int Attr)
{
    if (Attr < 0) return 0;
    quint32 mode = 0;
    quint32 shift = 0;
    // Each decimal digit, lowest first, fills three bits: 4755 gives 5, then 5<<3, 7<<6 and 4<<9,
    // that is 04755. Only four digits are read, and a digit of 8 or 9 keeps just its low three
    // bits.
    for (int n = Attr; n > 0 && shift < 12; n /= 10, shift += 3)
        mode |= quint32(n % 10 & 7) << shift;
    return mode;
}
