#pragma once
// The rules of the split and join dialogs and of the main window's split, join and compare
// commands that need no window: piece sizes and counts, which pieces a selection stands for and
// in what order, the names proposed and the paths written, when a command may run, what the
// progress window shows during a run and what the user is told after it.

#include "operations/KVProgressCounter.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TKVFileSplitter;

namespace Korvabine {

// --- the split dialog ----------------------------------------------------------------------------

// The piece sizes offered, in order.
QStringList KVSplitSizeEntries();
// The piece size first shown for a file: an entry of KVSplitSizeEntries (Index), or a text that
// is not one of them (Index -1).
struct TKVSplitSizeChoice
{
    int Index = -1;
    QString Text;
};
TKVSplitSizeChoice KVDefaultSplitSize(quint64 FileSize);
// A size text ("1440 KB", "5 MB", a byte count) in bytes; 0 when it is not a size.
quint64 KVSplitSizeOf(const QString &Text);
// Pieces a file of FileSize gives at SplitSize bytes each (rounded up); 0 without a size.
quint64 KVSplitPieceCount(quint64 FileSize, quint64 SplitSize);

// --- the join dialog -----------------------------------------------------------------------------

// True for a name whose extension is a dot and at least three digits (".001", ".1000").
bool KVIsPieceName(const QString &Path);
// The list the join dialog opens with. One ".crc" file stands for its pieces; one numbered piece
// brings its neighbours: every piece from ".001" on up to the first number that is missing.
// Pieces of one name go by their numbers (".999" before ".1000"); anything else stays as given.
QStringList KVExpandPieces(const QStringList &Files);
// Orders pieces of one name by number and other names without regard to case; stable.
void KVSortPieces(QStringList &Files);
// The sum of the files' sizes; a file that cannot be read counts 0.
quint64 KVFilesTotalSize(const QStringList &Files);
// "12,345 bytes", always with thousands separators.
QString KVJoinSizeText(quint64 Bytes);

// --- the commands --------------------------------------------------------------------------------

// The split command runs on a file focused in a local pane; the join command on a local pane's
// selection or focused entry; the compare command on two panes that both show local folders.
bool KVSplitAllowed(bool HasPane, int ViewMode, int FocusedKind);
bool KVJoinAllowed(bool HasPane, int ViewMode, int WorkingCount);
bool KVCompareAllowed(int PaneCount, int LeftViewMode, int RightViewMode);

// The path the pieces are named after: the destination folder (relative to the pane's folder
// when it is not absolute, the pane's folder when empty) and the source's name without its
// extension.
QString KVSplitTarget(const QString &PaneFolder, const QString &DestFolder, const QString &Source);
// A name read from outside reduced to a plain file name: the text after its last "/"; empty when
// that is no name the system takes whole ("", ".", "..", a NUL in it, too long).
QString KVPlainFileName(const QString &Name);
// The target name the join dialog proposes for the first selected file: the name its ".crc" file
// records, else the name in a header of another tool at the start of its ".001" piece, else its
// own name without the extension. Always a plain file name.
QString KVProposedJoinName(const QString &FirstFile);
// Where a join writes: the dialog's text, taken in the pane's folder unless it is absolute.
QString KVJoinTarget(const QString &PaneFolder, const QString &Text);

// The progress window's counters during a split or join run, fed by the splitter's events.
struct TKVSplitProgressCounter
{
    quint64 TotalBytes = 0;
    quint64 DoneBytes = 0;
    quint64 TotalCount = 0;
    quint64 DoneCount = 0;

    void Reset() { *this = TKVSplitProgressCounter(); }
    // One event (a TKVFileProgressState with its text and value); what the window shows after it.
    TKVProgressView Step(int State, const QString &Text, quint64 Value);
};

// How a run ended for the user: Done plays the completion step; a Message is shown in a box.
struct TKVSplitJoinOutcome
{
    bool Done = false;
    QString Message; // label markup, names escaped; empty: nothing to say
};
TKVSplitJoinOutcome KVSplitOutcome(const TKVFileSplitter &Splitter);
TKVSplitJoinOutcome KVJoinOutcome(const TKVFileSplitter &Splitter);

} // namespace Korvabine
