#pragma once
// The numbers a file job shares with its callers and with the other engines that ask the same
// questions (archive extraction, transfers): conflict answer bits, job options, per-item results,
// and delete confirmation answers.

#include <QtGlobal>

namespace Korvabine {

// Answer bits of the file-exists question. An answer holds exactly one button bit, plus
// eaApplyToAll when the box was ticked (never together with eaCancel).
enum TKVExistsAnswer : int {
    eaNone = 0,
    eaApplyToAll = 0x02,
    eaOverwrite = 0x04,      // file: replace it; folder: merge into it
    eaOverwriteNewer = 0x08, // file conflicts only
    eaReplaceFolder = 0x08,  // folder conflicts only; shares the bit with eaOverwriteNewer
    eaRename = 0x10,
    eaSkip = 0x20,
    eaResume = 0x40,
    eaCancel = 0x80,
};
// The button bits without eaApplyToAll.
constexpr int eaButtonMask = eaOverwrite | eaOverwriteNewer | eaRename | eaSkip | eaResume | eaCancel;

enum TKVOperationType : int {
    otNone = -1,
    otCopy = 0,
    otMove = 1,
    otDelete = 2,
};

// Job options (FOptions); 0x01 has no meaning.
enum TKVOperationOption : int {
    ofDestNames = 0x02,     // destinations come from FDestNames, one full path per source
    ofRecycle = 0x04,       // delete into the Trash
    ofShred = 0x08,         // overwrite with zeros, rename, delete
    ofKeepFolder = 0x10,    // empty a listed folder but keep it
    ofNoDelConfirm = 0x20,  // protected items are deleted without asking
    ofNoAskContinue = 0x40, // go on after an error without asking
    ofNoErrorBox = 0x80,    // a delete job shows no error box
};

// Per-source results besides 0 (done) and positive stored error codes.
namespace KVOpResult {
constexpr int Excluded = -8;
constexpr int NotProcessed = -7;
constexpr int FolderPartial = -6;
constexpr int FolderKept = -5;
constexpr int Skipped = -4;
constexpr int FolderReplaced = -3;
constexpr int Overwritten = -2;
constexpr int NewName = -1;
constexpr int Done = 0;
constexpr int Cancelled = 1223;      // at a delete confirmation or by the progress window
constexpr int RequestAborted = 1235; // while a file was being copied or moved

// -3 to 0: callers refresh panes and caches for these.
constexpr bool IsSuccess(int result)
{
    return result >= FolderReplaced && result <= Done;
}
} // namespace KVOpResult

// How the delete commands remove what they are given.
enum class TKVDeleteMode : int {
    dmTrash = 0,
    dmDelete = 1,
    dmShred = 2,
};
using enum TKVDeleteMode;

enum TKVDelConfirmAnswer : int {
    daNone = 0,
    daNo = 2,
    daYes = 4,
    daAll = 8,
    daCancel = 16,
};

} // namespace Korvabine
