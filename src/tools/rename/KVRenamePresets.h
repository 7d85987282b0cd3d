#pragma once
// The multi-rename presets file "advrename.save": sections "[name]" each followed by preset lines of
// the rename rules. The user's file lives in the user-data folder; a default one may lie in the
// data folder's "default" folder and is read when the user has none yet. Read with byte-order-mark
// detection (else in the locale's encoding) and written back in the encoding it was read in.

#include <QString>
#include <QStringConverter>
#include <QStringList>

namespace Korvabine {

inline constexpr const char *KVAdvRenameFileName = "advrename.save";

// Appends to Out every non-empty line of the section Name (header found without regard to case;
// the first of that name counts), up to the next line that begins with "[". Out is not emptied.
void GetSection(const QString &Name, const QStringList &Lines, QStringList &Out);
// Removes the section's header and every line up to the next line beginning with "[".
void DeleteSection(const QString &Name, QStringList &Lines);
// Index of the section's header line, -1 when there is none.
int KVFindSection(const QString &Name, const QStringList &Lines);
// The section names in file order: the text between the brackets of each whole "[name]" line.
QStringList KVSectionNames(const QStringList &Lines);
// Puts the rule lines under the section: a new one is appended at the end, an existing one keeps its
// place and header and gets the lines in place of its old ones (empty lines of it go too).
void KVPutSection(const QString &Name, const QStringList &RuleLines, QStringList &Lines);
// A name can head a section when it is not empty and holds no line break.
bool KVIsPresetNameValid(const QString &Name);

// The file's lines and the encoding to write them back in.
class TKVPresetFile
{
public:
    QStringList Lines;
    // The locale's encoding without a byte-order mark unless the file read had one.
    QStringConverter::Encoding Encoding = QStringConverter::System;
    bool Bom = false;

    // Reads the file whole; false (and nothing changed) when it cannot be read.
    bool Load(const QString &Path);
    // Writes the lines whole, each ended by CR LF, through a temporary file renamed into place.
    // False, with the reason in Error, when it could not be written.
    bool Save(const QString &Path, QString *Error = nullptr) const;
};

// Where the user's presets are, and the default read while the user has none.
QString KVUserPresetPath(const QString &UserDir);
QString KVDefaultPresetPath();
// The file to read: the user's when it exists, else the default when it exists, else empty.
QString KVPresetPathToRead(const QString &UserDir);

} // namespace Korvabine
