#pragma once
// The add-to-archive dialog's naming rules, without the dialog.

#include <QString>

namespace KVAddToArc {

// The extension of a format (1 ZIP, 2 RAR, 3 ALZ, 4 ARJ, 5 7z) with its dot; empty for others.
QString FormatExtension(int Format);
// Name with its extension (after the last dot of the last component) replaced, or appended.
QString ReplaceExtension(const QString &Name, const QString &Extension);
// The archive name the dialog hands back: the chosen format's extension appended unless the name
// already ends in it (any case); an empty name stays empty.
QString ArcFileNameFor(const QString &Text, int Format);

} // namespace KVAddToArc
