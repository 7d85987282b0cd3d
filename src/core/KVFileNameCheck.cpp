/*
 * Decides whether a typed name can serve as one path component, and turns each fault into a
 * message in the current language. KVCheckFileName tests the faults in a fixed order and stops at
 * the first one it finds.
 */
#include "core/KVFileNameCheck.h"

#include "core/KVLangManager.h"
#include "shell/KVFileTypes.h"

namespace Korvabine {

TKVNameFault KVCheckFileName(const QString &Name)
{
    // The checks run in this order and stop at the first fault, so a 300-byte name that also holds
    // "/" reports nfBadChar, not nfTooLong.
    if (Name.isEmpty()) return nfEmpty;
    if (Name == QLatin1String(".") || Name == QLatin1String("..")) return nfDots;
    for (QChar c : Name)
        if (KVIsRefusedNameChar(c)) return nfBadChar;
    // Counted as the bytes the system gets: multi-byte characters and raw bytes of odd names alike.
    if (KVEncodeName(Name).size() > KVMaxNameBytes) return nfTooLong;
    return nfNone;
}

bool KVIsRefusedNameChar(QChar C)
{
    // Only these two are refused; control characters other than NUL pass.
    return C == QLatin1Char('/') || C.unicode() == 0;
}

QString KVNameFaultText(TKVNameFault Fault)
{
    // Each fault has its own text with an English default for when the language table lacks the
    // key; the nfTooLong text gets the byte limit through %d.
    switch (Fault) {
    case nfNone:
        return QString();
    case nfEmpty:
        return KVLoadStr(QStringLiteral("MSG_NAME_EMPTY"), QStringLiteral("Type a name."));
    case nfDots:
        return KVLoadStr(QStringLiteral("MSG_NAME_DOTS"),
                         QStringLiteral("\".\" and \"..\" cannot be used as a name."));
    case nfBadChar:
        return KVLoadStr(QStringLiteral("MSG_NAME_SLASH"),
                         QStringLiteral("A file name cannot contain the character /."));
    case nfTooLong:
        return KVFormat(KVLoadStr(QStringLiteral("MSG_NAME_TOOLONG"),
                                  QStringLiteral("A file name can be at most %d bytes long.")),
                        KVMaxNameBytes);
    }
    return QString();
}

} // namespace Korvabine
