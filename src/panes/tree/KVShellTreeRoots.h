#pragma once
// What the path tree shows, without a screen: the root names and the folders they stand for here,
// the object types as listing filters, the listing of one folder in display order and the chain of
// folders from a top node down to a path.

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

namespace Kvshelltreeview {

enum TShellObjectType : quint8 {
    otFolders = 0x01,
    otNonFolders = 0x02,
    otHidden = 0x04,
};
Q_DECLARE_FLAGS(TShellObjectTypes, TShellObjectType)
Q_DECLARE_OPERATORS_FOR_FLAGS(TShellObjectTypes)

// Enumeration flags of a set of object types; stored values keep these numbers.
constexpr quint32 KVEnumFolders = 0x20;
constexpr quint32 KVEnumNonFolders = 0x40;
constexpr quint32 KVEnumIncludeHidden = 0x80;
quint32 ObjectFlags(TShellObjectTypes Types);

struct TKVRootName
{
    const char *Name;
    int Csidl;
};
// The 22 root names in table order ("rfDesktop" first).
const QList<TKVRootName> &KVRootNames();
// Index of a root name in the table, compared without regard to case; 0 when Text is none.
int GetCSIDLType(const QString &Text);
bool IsRootName(const QString &Text);

// One node directly below a synthetic root: its label and its folder.
struct TKVShellTop
{
    QString Name;
    QString Path;
};

// The folders the root names can stand for on this system; tests give their own.
struct TKVShellPlaces
{
    QString Home;
    QString Desktop;
    QString Documents;
    QString Templates;
    QString AppData;
    QString Fonts;
    QString Trash;
    QList<TKVShellTop> Drives; // mount points with their volume names, in drive order

    static TKVShellPlaces FromSystem();
};

// A resolved root: a folder, or (with an empty Path) a synthetic node whose children are Tops.
struct TKVShellRoot
{
    QString Name;
    QString Path;
    QList<TKVShellTop> Tops;
    bool Synthetic() const { return Path.isEmpty(); }
};

// "rfDesktop" is a synthetic node over Home, the desktop folder and the drives; "rfMyComputer" one
// over the drives; documents, desktop folder, templates, application data, fonts and trash are their
// folders (documents and desktop fall back to Home where the folder is missing). Any other text must
// be an existing folder. False for a root name without a folder here, an empty text or no folder.
bool ResolveRoot(const QString &Text, const TKVShellPlaces &Places, TKVShellRoot &Root);

struct TKVShellEntry
{
    QString Name;
    bool Folder = false;
};
// The entries of Folder that Types lists (folders, non-folders, names starting with "." only with
// otHidden), folders first, then in the user's name order. A link to a folder counts as a folder.
// False when Folder cannot be read.
bool ListChildren(const QString &Folder, TShellObjectTypes Types, QList<TKVShellEntry> &Entries);
// True when Folder holds at least one entry that Types lists; stops at the first.
bool GetHasSubItems(const QString &Folder, TShellObjectTypes Types);
// The folders from Top down to Path: Top's child on the way first, Path itself last. Empty when
// Path is Top or does not lie below it.
QStringList PathChain(const QString &Top, const QString &Path);

} // namespace Kvshelltreeview
