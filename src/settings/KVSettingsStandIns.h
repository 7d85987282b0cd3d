#pragma once
// Stand-ins for shared helpers that other units provide; used until those land.

#include <QDir>
#include <QStorageInfo>
#include <QString>
#include <QStringList>

namespace KVSettingsStandIns {

inline int WStrToIntDef(const QString &Text, int Default)
{
    bool ok = false;
    const int v = Text.toInt(&ok, 10);
    return ok ? v : Default;
}

// The program part of a function-key command line: up to the closing quote when it starts with
// one, else up to the first blank; blanks trimmed.
inline QString SplitCommandProgram(const QString &Line)
{
    QString prog;
    if (Line.isEmpty())
        return prog;
    if (Line.startsWith(QLatin1Char('"'))) {
        const qsizetype e = Line.indexOf(QLatin1Char('"'), 1);
        prog = e < 0 ? Line.mid(1) : Line.mid(1, e - 1);
    } else {
        const qsizetype e = Line.indexOf(QLatin1Char(' '));
        prog = e < 0 ? Line : Line.left(e);
    }
    while (prog.endsWith(QLatin1Char(' ')))
        prog.chop(1);
    while (prog.startsWith(QLatin1Char(' ')))
        prog.remove(0, 1);
    return prog;
}

inline const QStringList &CommandNames()
{
    static const QStringList names = {
        "None", "Open", "OpenWithParam", "CopyTo", "MoveTo", "CopyToLeft", "CopyToRight", "MoveToLeft",
        "MoveToRight", "Delete", "RecycleBin", "Shred", "Rename", "AdvRename", "ChangeAttr", "Properties",
        "EditDescription", "Favorites", "NewFolder", "Refresh", "GoToDesktop", "GoToDocuments", "GoToMusic",
        "GoToPictures", "GoToVideos", "GoToDownloads", "View", "Edit", "SelectAll", "AddToArchive", "Extract",
        "AutoExtract", "CloseTab", "SelectAllWithFolder", "FindNext", "ExchangePath", "ShowPathHistory",
        "FocusAddressBar", "NetworkDialog", "SelectSameName", "SelectSameExt", "SelectCurrAndMove", "Select",
        "DeselectAll", "FTPSiteManager", "Back", "Forward", "OpenAllSelected", "FolderTree", "GoToRoot",
        "GoToParent", "GoToLastDest", "EditCopy", "EditCut", "EditPaste", "InvertSelection", "NewTab",
        "CommandLine", "SplitFile", "JoinFiles"};
    return names;
}

// Mount point of the file system holding the path; for a path that does not exist, the longest
// mount point that is a whole-component prefix of it.
inline QString RootPath(const QString &Path)
{
    const QStorageInfo si(Path);
    if (si.isValid())
        return si.rootPath();
    const QString clean = QDir::cleanPath(Path);
    QString best = QStringLiteral("/");
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes()) {
        const QString r = v.rootPath();
        if (r.size() > best.size() && (clean == r || clean.startsWith(r + QLatin1Char('/'))))
            best = r;
    }
    return best;
}

} // namespace KVSettingsStandIns
