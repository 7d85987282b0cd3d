#pragma once
// File descriptions (comments): one folder's "descript.dat", UTF-16 LE lines of a name, "=" and
// the description, matched by the exact file name. "descript.ion" of the same folder can be read
// as well and is never written. Every change reads the file, changes only the lines it must and
// writes the file back whole, so comments of entries that are not listed at the moment survive.

#include <QString>
#include <QStringList>

namespace Kvfilelistview {
class TKVFileList;
}

class TKVDescriptions
{
public:
    static constexpr const char *DatFileName = "descript.dat";
    static constexpr const char *IonFileName = "descript.ion";

    explicit TKVDescriptions(const QString &Folder);

    // Reads "descript.dat" (and "descript.ion" with ImportIon); a missing file is an empty one.
    // False when a file exists but cannot be read: then nothing may be saved over it.
    bool Load(bool ImportIon = false);
    // Writes the lines back when they changed; deletes the file when no line is left.
    bool Save();

    // The description of the first line with that exact name; "descript.dat" before "descript.ion".
    bool Find(const QString &Name, QString *Description = nullptr) const;
    QString Description(const QString &Name) const;
    // Sets the description of Name in "descript.dat": the first line of the name is replaced (later
    // lines of the same name dropped), else a line is appended. An empty text clears it. False,
    // and nothing changed, when the name or text cannot stand on a line (see below).
    bool SetDescription(const QString &Name, const QString &Text);
    // Removes the first line of the name; false when there was none.
    bool Clear(const QString &Name);

    // A name can be stored when it is not empty and holds no "=", CR or LF; a text when it holds
    // no CR or LF.
    static bool IsValidName(const QString &Name);
    static bool IsValidText(const QString &Text);

    QString Folder() const { return FFolder; }
    QString DatPath() const;
    bool DatExists() const;
    const QStringList &Lines() const { return FLines; }                    // the "descript.dat" lines
    bool Empty() const { return FLines.isEmpty() && FIonLines.isEmpty(); } // no line of either file
    bool Changed() const { return FChanged; }
    // Lines that name no entry and failures, one text each; such lines are kept as they are.
    const QStringList &Errors() const { return FErrors; }

    // Index of the first "descript.dat" line of that name, -1 when none; Skip lists taken lines.
    int IndexOf(const QString &Name, const QList<int> &Skip = {}) const;
    // Replaces the first line of Name by Line whole, or appends it.
    void PutLine(const QString &Name, const QString &Line);
    void SetLine(int Index, const QString &Line);
    void RemoveLine(int Index);

private:
    QString FFolder;
    QStringList FLines;
    QStringList FIonLines; // already in name=description form
    QStringList FErrors;
    bool FChanged = false;
};

// Sets the description of every entry of List that a line of the folder names; true when any got one.
bool LoadDescriptions(const QString &Folder, Kvfilelistview::TKVFileList *List, bool ImportIon,
                      QStringList *Errors = nullptr);
// Writes the descriptions of the listed entries: changed ones rewritten, cleared ones removed,
// lines of entries not in the list kept. With Names, only the lines of those entries change: an
// entry whose comment has not been read yet (a folder still read in steps) keeps its line. False
// when an entry's name or text could not be stored or the file could not be read or written.
bool SaveDescriptions(const QString &Folder, Kvfilelistview::TKVFileList *List, QStringList *Errors = nullptr,
                      const QStringList *Names = nullptr);
// The following take full paths that all lie in the folder of the first one; an empty list does nothing.
// Removes the line of each removed item.
bool DeleteDescription(const QStringList &Paths, QStringList *Errors = nullptr);
// Copies (or with Move, moves) the line of each item into the destination folder's file, under
// the name the item got there: DestNames holds it for each path in order, an empty or missing
// entry meaning the item's own name. Lines of other names at the destination are left alone.
bool CopyDescription(const QStringList &Paths, const QString &DestFolder, bool Move,
                     const QStringList &DestNames = {}, QStringList *Errors = nullptr);
// Gives each old name's line the new name; lists of different lengths do nothing.
bool RenameDescription(const QStringList &OldPaths, const QStringList &NewPaths,
                       QStringList *Errors = nullptr);
