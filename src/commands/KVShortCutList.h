#pragma once
// The keyboard map of the main window: lines of a name, "=" and a key text. A name is the object
// name of a main-window menu item ("miOpen") or an internal command name ("CopyToLeft"); names are
// found without regard to case, keys by their value (two spellings of one key are one key).
// The map starts with the built-in keys and is kept in "shortcut.ini" (ASCII, CR LF, a header line).

#include <QHash>
#include <QKeyCombination>
#include <QSet>
#include <QString>
#include <QStringList>

class QObject;

class TKVShortCutList
{
public:
    // The first line of the file is this header directly followed by the version.
    static constexpr const char *FileHeader = "KORVABINESHORTCUT";

    TKVShortCutList(); // the built-in key map

    QString GetCommands(int Index) const; // the name of line Index
    int GetCount() const { return int(FList.size()); }
    const QStringList &Lines() const { return FList; }
    QString Version() const { return FVersion; }

    // A shortcut file is a few kilobytes; one far beyond that is not one of ours.
    static constexpr qint64 MaxFileSize = qint64(256) << 10;

    // Names of menu items a line may bind besides those of the built-in map (the window's own).
    void SetMenuItemNames(const QStringList &Names);
    // Reads the file. One of this version replaces the lines; one of another version, or without
    // the header, is merged into the built-in map by name and written back; a missing file is
    // written with the current lines. Lines that are not a name, "=" and a readable key text are
    // skipped and reported in Errors(); lines whose name is no command and no menu item are
    // dropped. False when the file could not be read (a file over MaxFileSize is refused whole and
    // left as it is) or written.
    bool LoadFromFile(const QString &Path);
    // Writes the header and every line, whole, through a temporary file. A file that would be over
    // MaxFileSize is not written (the one on disk stays as it was) and the reason is in Errors().
    bool SaveToFile(const QString &Path);
    // What the last load or save skipped or failed on, one text per problem.
    const QStringList &Errors() const { return FErrors; }

    // Commands the user cannot see on this system (names, case ignored): their lines stay in the
    // file as they are, but their keys bind nothing, count as free and give no action a key.
    void SetUnavailable(const QStringList &Names);
    bool IsUnavailable(const QString &Name) const;

    // The name of the first line bound to the key; empty when none is (and for no key).
    QString CommandOfShortCut(QKeyCombination Key) const;
    bool IsAlreadyAssigned(QKeyCombination Key) const { return !CommandOfShortCut(Key).isEmpty(); }
    // Appends the key texts (without modifier words) that no line binds with exactly these modifiers.
    void RemainKeys(Qt::KeyboardModifiers Modifiers, QStringList &Out) const;
    // The key of the first line of that name; no key when there is none.
    QKeyCombination GetShortCut(const QString &Name) const;
    // Rewrites the key of the first line of that name in the written form; a line of an
    // unavailable command holding the same key loses it. False, and nothing changed, when no line
    // has the name or the key cannot be written as a key text.
    bool SetShortCut(const QString &Name, QKeyCombination Key);
    // The same for line Index itself, so a second line of a name can be shown and changed too.
    QKeyCombination GetShortCutAt(int Index) const;
    bool SetShortCutAt(int Index, QKeyCombination Key);
    // Sets the shortcut of every QAction under Form whose object name a line names (the later of
    // two lines wins); an empty key text clears the action's shortcut.
    void ApplyToForm(QObject *Form) const;

private:
    int IndexOfName(const QString &Name) const;
    // SaveToFile without clearing Errors(), for a load that writes the file.
    bool WriteFile(const QString &Path);
    // Checks one line of a file; false (with the reason in FErrors) when it must be skipped.
    bool CheckLine(const QString &Line, int LineNo);
    // True when the name is a command or a menu item a line may bind.
    bool IsKnownName(const QString &Name) const;
    // Rebuilds FKeyLines after FList changed.
    void ListChanged();

    QString FVersion;
    QStringList FList;
    QStringList FErrors;
    QStringList FUnavailable;
    QSet<QString> FMenuItemNames; // lower case
    // The first line of each key, so that a key press is one lookup however long the list is.
    QHash<int, int> FKeyLines;
};
