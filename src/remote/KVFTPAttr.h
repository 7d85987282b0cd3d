#pragma once
// Permission numbers of remote entries: the octal digits written as a decimal number, owner x 100
// + group x 10 + others (755), with a fourth digit in front for setuid 4, setgid 2 and sticky 1
// (4755) when any of those is set.

#include <QString>
#include <QtGlobal>

// The permission number of a listing's permission text ("drwxr-xr-x"). Lower-case s and t are
// execute plus the special bit, upper-case S and T the special bit alone. Missing characters
// count as "-".
int FTPStrToAttr(const QString &Text);
// The mode bits a permission number stands for: 4755 gives 04755.
quint32 FTPAttrToMode(int Attr);
