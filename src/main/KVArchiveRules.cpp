/*
 * Helpers for the archive commands that need no window: whether an extraction needs its own
 * folder, unused folder names made by a numbered suffix, which conflict answer carries on, the
 * proposed name of a new archive, and which settings field keeps each format's archiver.
 * TKVArcProgressCounter keeps totals between progress events; the total events (3 and 4) have to
 * come before the file and percent events (0 and 1) for the counts and remaining size to mean
 * anything.
 */
#include "main/KVArchiveRules.h"

#include "archive/KVArchive.h"
#include "operations/KVOperationTypes.h"
#include "settings/KorvabineSetting.h"

#include <QFileInfo>

namespace Korvabine {

bool KVArcNeedsOwnFolder(const TKVArcEntryList &Folders, const TKVArcEntryList &Files)
{
    int top = 0;
    // Stops counting at two top-level folders, since more than one already decides.
    for (int i = 0; i < Folders.Count() && top <= 1; ++i)
        if (Folders.Item(i)->Parent == -1) ++top;
    // No top-level folder, or two or more, needs its own folder.
    if (top != 1) return true;
    for (int i = 0; i < Files.Count(); ++i)
        if (Files.Item(i)->Parent == -1) return true;
    return false;
}

namespace {
template <typename Taken> QString ArcRulesUniqueName(const QString &Path, Taken taken)
{
    QString candidate = Path;
    // The suffix goes straight onto the whole path. Example: "/x/a" and "/x/a(2)" taken gives
    // "/x/a(3)".
    for (int n = 2; taken(QFileInfo(candidate)); ++n)
        candidate = Path + QStringLiteral("(%1)").arg(n);
    return candidate;
}
} // namespace

QString GetUniqueFolderName(const QString &Path)
{
    return ArcRulesUniqueName(Path, [](const QFileInfo &Info) { return Info.isDir(); });
}

QString KVArcNewFolderFor(const QString &Dest, const QString &ArcFile)
{
    // Any entry takes the name here: extracting below a file or link of that name would replace it.
    return ArcRulesUniqueName(KVJoinFolderName(Dest, QFileInfo(ArcFile).completeBaseName()),
                              [](const QFileInfo &Info) { return Info.exists() || Info.isSymLink(); });
}

int KVCarriedArcAnswer(int Answer)
{
    // Both bits are needed; the answer goes on unchanged, and 0 means ask again.
    if ((Answer & eaApplyToAll) && (Answer & (eaOverwrite | eaSkip))) return Answer;
    return 0;
}

QString KVProposedArcName(const QStringList &Names, bool AtRoot, const QString &DriveName,
                          const QString &Folder)
{
    if (Names.size() == 1) {
        const QFileInfo one(Names.first());
        // A name that is all extension (".profile") keeps its name.
        const QString base = one.completeBaseName();
        // completeBaseName of ".profile" is empty.
        return base.isEmpty() ? one.fileName() : base;
    }
    if (AtRoot) return DriveName;
    QString folder = Folder;
    // Trailing slashes go but a lone "/" stays. Example: "/a/b//" becomes "/a/b", giving "b".
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder.section(u'/', -1);
}

QString KVJoinFolderName(const QString &Folder, const QString &Name)
{
    // Example: "/" and "x" give "/x", not "//x".
    if (Folder.endsWith(u'/')) return Folder + Name;
    return Folder + u'/' + Name;
}

QString *KVArchiverSetting(TKorvabineSetting &Settings, int Format)
{
    switch (Format) {
    case 2:
        return &Settings.rarprog;
    case 3:
        return &Settings.alzprog;
    case 4:
        return &Settings.arjprog;
    case 5:
        return &Settings.sevenzprog;
    default:
        // Format 1 (ZIP) has no outside archiver.
        return nullptr;
    }
}

TKVProgressView TKVArcProgressCounter::Step(int State, const QString &Text, quint64 Value)
{
    TKVProgressView view;
    switch (State) {
    case 0:
        ++DoneCount;
        // Last non-empty part: "dir/sub/" gives "sub".
        view.FileName = Text.section(u'/', -1, -1, QString::SectionSkipEmpty);
        // Counts the current file as left. Example: TotalCount 5: the first file shows "(5)", the
        // fifth "(1)".
        view.Count = QStringLiteral("(%1)").arg(TotalCount - DoneCount + 1);
        break;
    case 1: {
        const quint64 percent = qMin<quint64>(Value, 100);
        // Split so that totals of any size neither overflow nor lose bytes.
        DoneBytes = TotalBytes / 100 * percent + TotalBytes % 100 * percent / 100;
        view.Percent = int(percent);
        view.Remaining = KVShortSizeText(TotalBytes - DoneBytes);
        break;
    }
    case 3:
        TotalCount = int(qMin<quint64>(Value, quint64(INT_MAX)));
        DoneCount = 0;
        view.Count = QStringLiteral("(%1)").arg(TotalCount);
        break;
    case 4:
        TotalBytes = Value;
        DoneBytes = 0;
        break;
    // Other states leave the counters alone and show nothing new.
    default:
        break;
    }
    return view;
}

} // namespace Korvabine
