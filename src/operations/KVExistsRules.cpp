#include "operations/KVExistsRules.h"

#include "core/KVLangManager.h"
#include "operations/KVFileIO.h"
#include "operations/KVOperationTypes.h"
#include "shell/KVShellUtils.h"

#include <QDir>
#include <QLocale>

namespace Korvabine {

void GetFileInfo(TfeFileInfo *Info)
{
    const TKVEntryStat st = KVStatEntry(Info->Path);
    Info->Size = st.Exists && !st.IsFolder ? st.Size : 0;
    // An entry that cannot be read counts as a folder, so it is never offered as a file to replace.
    Info->IsFolder = !st.Exists || st.IsFolder;
    if (st.Exists && !st.IsFolder) {
        Info->WriteTime = KVFileTime::FromUnix(st.MTimeSec, st.MTimeNsec);
        if (Info->WriteTime != 0) Info->LocalTime = KVFileTime::ToDateTime(Info->WriteTime).toLocalTime();
    }
}

QString GetFileInfoStr(const TfeFileInfo *Info)
{
    const QLocale locale;
    const QString size = QStringLiteral("<b>%1</b> bytes").arg(locale.toString(Info->Size));
    // The zero of the file-time clock is the program's "unknown", whatever the local date.
    if (Info->WriteTime == 0 || !Info->LocalTime.isValid())
        return QStringLiteral("%1 ( %2 )")
            .arg(size, KVLoadStr(QStringLiteral("TIME_UNKNOWN"), QStringLiteral("unknown")));
    const QString date = locale.toString(Info->LocalTime.date(), QLocale::LongFormat);
    const QString time = locale.toString(Info->LocalTime.time(), QLocale::ShortFormat);
    return QStringLiteral("%1 ( %2, %3 )").arg(size, date, time);
}

TKVFileTime KVEntryWriteTime(const QString &Path)
{
    const TKVEntryStat st = KVStatEntry(Path);
    return st.Exists ? KVFileTime::FromUnix(st.MTimeSec, st.MTimeNsec) : 0;
}

bool KVIncomingIsNewer(TKVFileTime Incoming, TKVFileTime Existing, bool WholeSeconds)
{
    if (Incoming == 0 || Existing == 0) return false;
    if (WholeSeconds) return KVFileTime::ToUnixSeconds(Incoming) > KVFileTime::ToUnixSeconds(Existing);
    return Incoming > Existing;
}

bool KVPathRemoveFileSpec(QString &Path)
{
    for (int i = int(Path.size()) - 2; i >= 0; --i) {
        if (Path.at(i) == QLatin1Char('/')) {
            Path.truncate(i + 1);
            return true;
        }
    }
    return false;
}

TKVExistsRules KVExistsRulesFor(const QString &Existing, const QString &Incoming, bool FolderConflict,
                                bool ResumeShown, quint64 ExistingSize, quint64 IncomingSize)
{
    TKVExistsRules r;
    // Overwriting a file with itself, or with a link that leads to it, would destroy its data.
    if (QDir::cleanPath(Existing) == QDir::cleanPath(Incoming) || KVIsSameFile(Existing, Incoming)) {
        r.Overwrite = false;
        r.NewerOrReplace = false;
    }
    if (FolderConflict) {
        // Which folder holds the other is told by the folders themselves, so neither links nor
        // bind mounts hide it; the text of the paths still counts where the folders are gone.
        auto below = [](const QString &Folder, const QString &Path) {
            return pruvoShell::IsSubFolder(Folder, Path) || KVIsAtOrBelow(Path, Folder);
        };
        if (below(Existing, Incoming)) r.NewerOrReplace = false;
        if (below(Incoming, Existing)) {
            r.NewerOrReplace = false;
            r.Overwrite = false;
        }
    }
    r.Resume = ResumeShown && ExistingSize < IncomingSize;
    return r;
}

bool KVExistsAnswerAllowed(int Answer, const TKVExistsRules &Rules)
{
    switch (Answer & eaButtonMask) {
    case eaOverwrite:
        return Rules.Overwrite;
    case eaOverwriteNewer:
        return Rules.NewerOrReplace;
    case eaResume:
        return Rules.Resume;
    case eaRename:
    case eaSkip:
    case eaCancel:
        return true;
    default:
        return false;
    }
}

} // namespace Korvabine
