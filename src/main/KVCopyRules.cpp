/*
 * Maps the copy, delete and trash commands' inputs to decisions: view modes to a copy route,
 * modifier keys to a trash action, job kinds to operation setups, and delete modes to job kinds.
 * It also recognises external copiers by path and builds their arguments and list-file bytes.
 * Every function is pure and keeps no state.
 */
#include "main/KVCopyRules.h"

#include "main/KVSingleInstance.h"

namespace Korvabine {

TKVCopyRoute KVCopyRoute(int ViewCount, TKVViewMode SourceMode, TKVViewMode DestMode)
{
    // Fewer than two views give nothing. Only local to local, local to remote and remote to local
    // copy; archive panes and remote to remote give nothing.
    if (ViewCount < 2) return crNothing;
    if (SourceMode == vmLocal && DestMode == vmLocal) return crLocal;
    if (SourceMode == vmLocal && DestMode == vmRemote) return crUpload;
    if (SourceMode == vmRemote && DestMode == vmLocal) return crDownload;
    return crNothing;
}

TKVRecycleAction KVRecycleClickAction(bool Shift, bool Ctrl, bool Alt)
{
    // Exactly four key combinations act. Any other, such as Ctrl alone or all three keys, gives
    // raNothing.
    if (!Shift && !Ctrl && !Alt) return raRecycle;
    if (Shift && !Ctrl && !Alt) return raDelete;
    if (Shift && Ctrl && !Alt) return raShred;
    if (!Shift && Ctrl && Alt) return raOpenTrash;
    return raNothing;
}

TKVJobSetup KVJobSetup(TKVJobKind Kind)
{
    switch (Kind) {
    case jkCopy:
        return {otCopy, 0, false};
    case jkMove:
        return {otMove, 0, false};
    case jkRecycle:
        // Recycle, delete and shred carry the pane's folder. Copy, move and emptying a folder do
        // not.
        return {otDelete, ofRecycle, true};
    case jkDelete:
        return {otDelete, 0, true};
    case jkShred:
        return {otDelete, ofShred, true};
    case jkEmptyFolder:
        return {otDelete, ofKeepFolder | ofNoDelConfirm | ofNoAskContinue | ofNoErrorBox, false};
    }
    // Reached only for a value outside the enum, which gives otNone with no options.
    return {};
}

TKVJobKind KVDeleteJobKind(TKVDeleteMode Mode)
{
    switch (Mode) {
    case dmTrash:
        return jkRecycle;
    case dmShred:
        return jkShred;
    case dmDelete:
        break;
    }
    // dmDelete and any unlisted mode both give jkDelete.
    return jkDelete;
}

TKVCopierKind KVCopierKind(const QString &Path)
{
    // The name may appear anywhere in the path, including a folder name. TeraCopy is tested first.
    if (Path.contains(QLatin1String("teracopy"), Qt::CaseInsensitive)) return ckTeraCopy;
    if (Path.contains(QLatin1String("killcopy"), Qt::CaseInsensitive)) return ckKillCopy;
    return ckUnknown;
}

QStringList KVCopierArguments(TKVCopierKind Kind, const QString &ListFile, const QString &Destination,
                              bool Move)
{
    switch (Kind) {
    case ckTeraCopy:
        // Three arguments; the list file is marked with a leading "*".
        return {Move ? QStringLiteral("Move") : QStringLiteral("Copy"), u'*' + ListFile, Destination};
    case ckKillCopy:
        // One argument: the list, the destination and the move switch between slashes.
        return {u'/' + ListFile + u'/' + Destination + QStringLiteral("/ ") +
                (Move ? QStringLiteral("-m") : QString())};
    case ckUnknown:
        break;
    }
    // An unknown copier gets no arguments.
    return {};
}

QByteArray KVCopierListBytes(const QStringList &Files)
{
    QString text;
    for (const QString &file : Files)
        text += file + QStringLiteral("\r\n");
    QByteArray bytes("\xFF\xFE", 2);
    // Each UTF-16 unit is written low byte first after the BOM, so "A" becomes 0x41 0x00.
    // Characters outside the BMP arrive as two units and are written as both.
    for (const QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        bytes.append(char(u & 0xFF));
        bytes.append(char(u >> 8));
    }
    return bytes;
}

QStringList KVScratchKeepNames()
{
    // The single-instance lock and the socket a later start raises the window through.
    return {QLatin1String(KVInstanceLockName), QLatin1String(KVInstanceSocketName)};
}

} // namespace Korvabine
