#pragma once
// What a new name for a local or remote entry must be on Linux: one path component the kernel
// accepts. Only "/" and NUL are refused as characters; "\", ":", "*" and the rest are ordinary name
// characters here. The byte limit is the common one of Linux file systems.

#include <QString>

namespace Korvabine {

// The longest name in bytes (as the name goes to the system) that Linux file systems take.
constexpr int KVMaxNameBytes = 255;

enum TKVNameFault : int {
    nfNone,    // a usable name
    nfEmpty,   // nothing typed
    nfDots,    // "." or "..": the folder itself or its parent
    nfBadChar, // holds "/" or NUL
    nfTooLong, // over KVMaxNameBytes bytes
};

TKVNameFault KVCheckFileName(const QString &Name);
inline bool KVIsValidName(const QString &Name)
{
    return KVCheckFileName(Name) == nfNone;
}
// True for the characters no name may hold ("/" and NUL), e.g. to swallow them as they are typed.
bool KVIsRefusedNameChar(QChar C);
// Tells the user what is wrong with the name, in the current language; empty for nfNone.
QString KVNameFaultText(TKVNameFault Fault);

} // namespace Korvabine
