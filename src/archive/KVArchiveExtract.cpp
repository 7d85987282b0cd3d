/*
 * Extracts an opened archive, whole or only the chosen paths, into a folder, and answers the
 * library's callbacks during that run. Extract builds the extract list and byte total, settles the
 * password, then runs the library between BeginRunErrors and ShowRunErrors. FCancelled is the
 * shared stop flag: a refused question sets it, and the start and progress callbacks return it as
 * Stop, so the library halts at its next file or block.
 */
#include "archive/KVArchive.h"

#include "core/KVAsker.h"
#include "operations/KVAskRequests.h"
#include "operations/KVExistsRules.h"
#include "operations/KVOperationTypes.h"

using namespace KVArk;
using namespace Korvabine;

// An empty FFileList means the whole archive, with every item's size in the total and nothing on
// the extract list. A listed folder brings in its own entry, unless its Index is -1, and
// everything below it; only file sizes are counted.
bool TKVArchive::Extract(const QString &Folder)
{
    quint64 bytes = 0;
    FArkLib.ClearExtractList();
    if (FFileList.isEmpty()) {
        for (int i = 0; i < FArkLib.GetFileItemCount(); ++i)
            bytes += FArkLib.GetFileItem(i).Size;
    } else {
        for (const QString &path : FFileList) {
            if (FFolders.IndexOf(path) < 0) {
                const int f = FFiles.IndexOf(path);
                if (f < 0) continue; // not an entry of this archive
                FArkLib.AddIndex2ExtractList(FFiles.Item(f)->Index);
                bytes += FFiles.Item(f)->Size;
                continue;
            }
            // The slash keeps folder "a" from taking in "ab/x".
            const QString below = path + u'/';
            for (int i = 0; i < FFolders.Count(); ++i) {
                const QString &key = FFolders.Key(i);
                if ((key == path || key.startsWith(below)) && FFolders.Item(i)->Index != -1)
                    FArkLib.AddIndex2ExtractList(FFolders.Item(i)->Index);
            }
            for (int i = 0; i < FFiles.Count(); ++i)
                if (FFiles.Key(i).startsWith(below)) {
                    FArkLib.AddIndex2ExtractList(FFiles.Item(i)->Index);
                    bytes += FFiles.Item(i)->Size;
                }
        }
    }
    FCancelled = false;
    // A password given at opening serves; otherwise the encrypted archive asks first.
    if (FArkLib.IsEncryptedArchive() && FArkLib.GetPassword().isEmpty()) {
        // With nobody to ask, the run is cancelled before anything is written.
        if (OnGetPassword || Asker) {
            QByteArray password = FPassword;
            if (!AskPassword(FFileName.section(u'/', -1), password))
                FCancelled = true;
            else
                FPassword = password;
        } else {
            FCancelled = true;
        }
    }
    if (FCancelled) return false;
    if (!FPassword.isEmpty()) FArkLib.SetPassword(FPassword);
    BeginRunErrors();
    DoProgress(psTotalBytes, QString(), bytes);
    DoProgress(psFileCount, QString(),
               quint64(FFileList.isEmpty() ? FArkLib.GetFileItemCount() : FArkLib.GetExtractListCount()));
    const bool ok = FFileList.isEmpty() ? FArkLib.ExtractAllTo(Folder) : FArkLib.ExtractMultiFileTo(Folder);
    DoProgress(psFinished, QString(), 0);
    ShowRunErrors();
    return ok;
}

void TKVArchive::OnStartFile(const TKVArkEntry &Entry, bool &Stop)
{
    DoProgress(psFileStart, Entry.Path, Entry.Size);
    Stop = FCancelled;
}

void TKVArchive::OnProgressFile(float WholePercent, bool &Stop)
{
    // The percent is clamped and truncated: 42.7 is reported as 42.
    DoProgress(psProgress, QString(), quint64(qBound(0.0f, WholePercent, 100.0f)));
    Stop = FCancelled;
}

void TKVArchive::OnCompleteFile(const TKVArkEntry &, int) {}

void TKVArchive::OnError(int Error, const TKVArkEntry *Entry)
{
    // During a run each code is counted, kept once in the order first seen and paired with its
    // first entry path, for ShowRunErrors to report.
    if (!FRunErrors.Collecting) {
        ShowErrorText(Error);
        return;
    }
    if (!FRunErrors.Counts.contains(Error)) FRunErrors.Codes << Error;
    if (Entry && !FRunErrors.FirstEntry.contains(Error)) FRunErrors.FirstEntry.insert(Error, Entry->Path);
    ++FRunErrors.Counts[Error];
}

int TKVArchive::AskFileExists(TKVArcFileItem *Entry, const QString &Existing, int Answer)
{
    if (OnFileExists) {
        OnFileExists(this, Entry, Existing, Answer);
        return Answer;
    }
    TKVAskRequest request = KVFileExistsRequest(Entry->Name, Existing);
    request.Data.insert(QStringLiteral("size"), Entry->Size);
    request.Data.insert(QStringLiteral("time"), Entry->Time);
    const TKVAskAnswer answer = Asker->Ask(request);
    // Apply-to-all is folded into the code unless the answer is cancel: overwrite for all returns
    // eaOverwrite | eaApplyToAll, which OnAskOverwrite reuses without asking.
    return answer.Code | (answer.ApplyToAll && answer.Code != eaCancel ? int(eaApplyToAll) : 0);
}

void TKVArchive::OnAskOverwrite(const TKVArkEntry &Entry, const QString &Existing, TKVArkOverwrite &Mode)
{
    // With no way to ask, the mode the caller proposed stands.
    if (!OnFileExists && !Asker) return;
    Mode = owSkip;
    // Only an apply-to-all answer without rename carries over to the next file; anything else is
    // cleared so the question starts afresh.
    if (!((FExistsAnswer & eaApplyToAll) && !(FExistsAnswer & eaRename))) FExistsAnswer = 0;
    TKVArcFileItem item;
    item.Name = Entry.Path;
    item.Size = Entry.Size;
    item.Attr = Entry.Attr;
    item.Time = Entry.Time;
    // An answer that applies to all is not asked again.
    if (!(FExistsAnswer & eaApplyToAll)) FExistsAnswer = AskFileExists(&item, Existing, FExistsAnswer);
    if (FExistsAnswer & eaCancel) {
        FCancelled = true;
        return;
    }
    // Any other answer, including rename, or overwrite-newer when the incoming entry is not newer,
    // leaves the entry skipped.
    if (FExistsAnswer & eaOverwrite) {
        Mode = owOverwrite;
    } else if ((FExistsAnswer & eaOverwriteNewer) &&
               KVIncomingIsNewer(item.Time, KVEntryWriteTime(Existing))) {
        Mode = owOverwrite;
    }
}

void TKVArchive::OnAskPassword(const TKVArkEntry *Entry, TKVArkPasswordAsk Ask, TKVArkPasswordResult &Result,
                               QByteArray &Password)
{
    // A known password is given back without asking on a plain request; when the library reports
    // it needed or wrong, the user is asked.
    if (!FPassword.isEmpty() && Ask != apNeeded && Ask != apInvalid) {
        Password = FPassword;
        Result = prGoOn;
        return;
    }
    if (!OnGetPassword && !Asker) {
        Result = prCancel;
        FCancelled = true;
        return;
    }
    QByteArray password = FPassword;
    if (!AskPassword(Entry ? Entry->Path : QString(), password)) {
        FCancelled = true;
        Result = prCancel;
        return;
    }
    FPassword = password;
    Password = FPassword;
    Result = prGoOn;
}
