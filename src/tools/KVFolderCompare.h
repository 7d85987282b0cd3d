#pragma once
// Folder comparison without a window: both folders listed by relative path, the entries of the
// same path paired, each pair decided by content or by last-write time, and one result row per
// entry in the order of one name comparator. The dialog shows the rows and the report writes them.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <vector>

// The result of a row; the numbers are what the rows store and sort by.
enum TKVCompareCode : int {
    ccSame = 0,
    ccDifferent = 1,
    ccOnlyLeft = 2,
    ccOnlyRight = 3,
    ccNotCompared = 4, // the run was stopped while this pair was being compared
};

struct TKVCompareRow
{
    QString Left; // relative path; empty for a right-only entry
    int Code = ccSame;
    QString Right; // relative path; empty for a left-only entry
};

// One listed entry, by its path relative to the listed folder ("sub/name").
struct TKVCompareEntry
{
    QString Path;
    bool IsFolder = false; // a real folder; a link to one is listed but never entered
};

// What decides a pair of files.
enum TKVFileMatch : int { fmSame, fmDifferent, fmStopped };

namespace Korvabine {

// The marker shown in a row's result column.
QString KVCompareMarker(int Code);
// Counts of the rows by code (index = code).
std::vector<int> KVCompareCounts(const std::vector<TKVCompareRow> &Rows);

// Appends the entries below Folder (files and folders, hidden ones included) as paths relative to
// Folder; with Recursive a folder's contents follow it. Folder itself is followed when it is a
// link (as "ls dir/"); links below it are entries and are never followed. A folder that cannot be
// read is named in Unreadable with why; when it is Folder itself the result is false. Continue is
// asked now and then; false stops the listing (the result is then false).
bool KVListCompareFolder(const QString &Folder, bool Recursive, std::vector<TKVCompareEntry> &Entries,
                         const std::function<bool()> &Continue = {}, QStringList *Unreadable = nullptr);

// Two files by content: different sizes, a file that cannot be opened or read, or differing bytes
// make them different. Continue is asked between blocks; false gives fmStopped.
TKVFileMatch KVCompareFileContents(const QString &A, const QString &B,
                                   const std::function<bool()> &Continue = {});
// Two files by last-write time; a file whose time cannot be read (it cannot be opened) makes
// them different.
TKVFileMatch KVCompareFileTimes(const QString &A, const QString &B);

class TKVFolderCompare
{
public:
    QString LeftFolder;
    QString RightFolder;
    bool Recursive = false;
    bool CompareContents = true;
    // Set to end the run after the current step; the pair being compared then is not compared.
    bool Stopped = false;
    // After a run: the folders that could not be listed, each with why. One of the two folders
    // themselves ends the run without rows; one below them leaves its entries out of the rows.
    QStringList Unreadable;

    // After each row, with the share of entries done (0 to 100).
    std::function<void(const TKVCompareRow &Row, int Percent)> OnRow;
    // Now and then while listing or comparing one pair's contents (for a window to stay alive).
    std::function<void()> OnIdle;

    // Lists, pairs and compares, appending the rows in order. False when neither folder listed
    // any entry, or one of them could not be listed (Rows is then left as it was). Clears Stopped
    // first.
    bool Run(std::vector<TKVCompareRow> &Rows);

    // The pair rule for two entries of the same path.
    TKVFileMatch ComparePair(const QString &LeftPath, const QString &RightPath);

private:
    bool Continue();
};

// Sorts the rows by a column, ascending and stable: 1 left paths, 2 result codes (then left
// paths), 3 right paths; paths in the locale's case-sensitive order. Any other column: no change.
void KVSortCompareRows(std::vector<TKVCompareRow> &Rows, int Column);

} // namespace Korvabine
