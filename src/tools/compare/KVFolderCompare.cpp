#include "tools/compare/KVFolderCompare.h"

#include "tools/KVToolFileIO.h"

#include "operations/KVFileIO.h"
#include "operations/KVFolderWalk.h"
#include "panes/filelist/KVNameCollator.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"

#include <QHash>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

namespace Korvabine {

namespace {

// Opens both files of a pair for reading: regular files only (links followed), as a pipe or a
// device has no contents or time to compare. False when either cannot be opened.
bool openPair(const QString &A, const QString &B, std::unique_ptr<TKVFd> &FA, std::unique_ptr<TKVFd> &FB)
{
    FA = std::make_unique<TKVFd>(KVOpenRegularFile(A));
    if (FA->Fd < 0) return false;
    FB = std::make_unique<TKVFd>(KVOpenRegularFile(B));
    return FB->Fd >= 0;
}

// A folder, or a link that leads to one: such pairs are alike without looking inside.
bool leadsToFolder(const QString &Path)
{
    struct stat st;
    return ::stat(KVEncodeName(Path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The listing recurses one frame per level; trees deeper than this are not descended further.
constexpr int maxListDepth = 256;

// False when stopped, or when the side's own folder (Depth 0) cannot be listed.
bool listInto(const QString &Folder, const QString &Prefix, bool Recursive, int Depth,
              std::vector<TKVCompareEntry> &Entries, const std::function<bool()> &Continue,
              QStringList *Unreadable)
{
    if (Continue && !Continue()) return false;
    std::vector<TKVDirEntry> listed;
    quint32 error = 0;
    // The side's own folder is followed when a link stands in its place; the walk below never.
    if (!KVListFolder(Folder, listed, &error, Depth == 0 ? lfChosen : 0)) {
        if (Unreadable) *Unreadable << Folder + QStringLiteral(": ") + KVErrorText(error);
        return Depth > 0;
    }
    for (TKVDirEntry &e : listed) {
        const QString path = Prefix.isEmpty() ? e.Name : Prefix + u'/' + e.Name;
        Entries.push_back({path, e.IsFolder});
        if (Recursive && e.IsFolder && Depth < maxListDepth &&
            !listInto(KVJoinPath(Folder, e.Name), path, true, Depth + 1, Entries, Continue, Unreadable))
            return false;
    }
    return true;
}

// One side's entries in one order: the locale's case-blind order of the paths, and the exact
// text where that finds two equal. Only equal paths compare equal, so the entries of one path meet
// at the same place on both sides. Keys come from one collator, so the two sides compare too.
class TSortedSide
{
public:
    TSortedSide(std::vector<TKVCompareEntry> &&Entries, const Kvfilelistview::TKVNameCollator &Collator)
    {
        Kvfilelistview::TKVKeyBytes keys;
        std::vector<std::pair<size_t, quint32>> spans(Entries.size());
        size_t used = 0;
        for (size_t i = 0; i < Entries.size(); ++i) {
            const quint32 len = Collator.AppendKey(Entries[i].Path, keys, used);
            spans[i] = {used, len};
            used += len;
        }
        std::vector<size_t> order(Entries.size());
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return Less(keys, spans[a], Entries[a].Path, keys, spans[b], Entries[b].Path);
        });
        FEntries.reserve(Entries.size());
        FSpans.reserve(Entries.size());
        for (size_t i : order) {
            FEntries.push_back(std::move(Entries[i]));
            FSpans.push_back(spans[i]);
        }
        FKeys = std::move(keys);
    }

    size_t size() const { return FEntries.size(); }
    const TKVCompareEntry &at(size_t i) const { return FEntries[i]; }
    // Entry i of this side sorts before entry j of Other.
    bool Before(size_t i, const TSortedSide &Other, size_t j) const
    {
        return Less(FKeys, FSpans[i], FEntries[i].Path, Other.FKeys, Other.FSpans[j], Other.FEntries[j].Path);
    }

private:
    static bool Less(const Kvfilelistview::TKVKeyBytes &KA, std::pair<size_t, quint32> A, const QString &PA,
                     const Kvfilelistview::TKVKeyBytes &KB, std::pair<size_t, quint32> B, const QString &PB)
    {
        const int c = std::memcmp(KA.data() + A.first, KB.data() + B.first, std::min(A.second, B.second));
        if (c != 0) return c < 0;
        if (A.second != B.second) return A.second < B.second;
        return QString::compare(PA, PB, Qt::CaseSensitive) < 0;
    }

    std::vector<TKVCompareEntry> FEntries;
    Kvfilelistview::TKVKeyBytes FKeys;
    std::vector<std::pair<size_t, quint32>> FSpans;
};

} // namespace

QString KVCompareMarker(int Code)
{
    switch (Code) {
    case ccSame:
        return QStringLiteral("=");
    case ccDifferent:
        return QStringLiteral("< >");
    case ccOnlyLeft:
        return QStringLiteral("<  ");
    case ccOnlyRight:
        return QStringLiteral("  >");
    default:
        return QStringLiteral("?");
    }
}

std::vector<int> KVCompareCounts(const std::vector<TKVCompareRow> &Rows)
{
    std::vector<int> counts(5, 0);
    for (const TKVCompareRow &row : Rows)
        if (row.Code >= 0 && row.Code < 5) ++counts[size_t(row.Code)];
    return counts;
}

bool KVListCompareFolder(const QString &Folder, bool Recursive, std::vector<TKVCompareEntry> &Entries,
                         const std::function<bool()> &Continue, QStringList *Unreadable)
{
    return listInto(Folder, QString(), Recursive, 0, Entries, Continue, Unreadable);
}

TKVFileMatch KVCompareFileContents(const QString &A, const QString &B, const std::function<bool()> &Continue)
{
    std::unique_ptr<TKVFd> a, b;
    if (!openPair(A, B, a, b)) return fmDifferent;
    struct stat sa, sb;
    if (::fstat(a->Fd, &sa) != 0 || ::fstat(b->Fd, &sb) != 0 || sa.st_size != sb.st_size) return fmDifferent;
    constexpr qint64 kBlock = 0xFFFF;
    std::unique_ptr<char[]> ba(new char[kBlock]), bb(new char[kBlock]);
    for (;;) {
        if (Continue && !Continue()) return fmStopped;
        const qint64 n = KVReadFull(a->Fd, ba.get(), kBlock);
        if (n < 0) return fmDifferent;
        if (n == 0) {
            // The second must end here too (either may have changed since its size was read).
            char c;
            return KVReadFull(b->Fd, &c, 1) == 0 ? fmSame : fmDifferent;
        }
        if (KVReadFull(b->Fd, bb.get(), n) != n || std::memcmp(ba.get(), bb.get(), size_t(n)) != 0)
            return fmDifferent;
    }
}

TKVFileMatch KVCompareFileTimes(const QString &A, const QString &B)
{
    // The times are read from the opened files, as the contents would be: a file that cannot be
    // opened has no time to be equal with.
    std::unique_ptr<TKVFd> a, b;
    if (!openPair(A, B, a, b)) return fmDifferent;
    struct stat sa, sb;
    if (::fstat(a->Fd, &sa) != 0 || ::fstat(b->Fd, &sb) != 0) return fmDifferent;
    return KVFileTime::FromUnix(sa.st_mtim.tv_sec, sa.st_mtim.tv_nsec) ==
                   KVFileTime::FromUnix(sb.st_mtim.tv_sec, sb.st_mtim.tv_nsec)
               ? fmSame
               : fmDifferent;
}

bool TKVFolderCompare::Continue()
{
    if (OnIdle) OnIdle();
    return !Stopped;
}

TKVFileMatch TKVFolderCompare::ComparePair(const QString &LeftPath, const QString &RightPath)
{
    const bool leftFolder = leadsToFolder(LeftPath), rightFolder = leadsToFolder(RightPath);
    if (leftFolder || rightFolder) return leftFolder && rightFolder ? fmSame : fmDifferent;
    if (CompareContents) return KVCompareFileContents(LeftPath, RightPath, [this] { return Continue(); });
    return KVCompareFileTimes(LeftPath, RightPath);
}

bool TKVFolderCompare::Run(std::vector<TKVCompareRow> &Rows)
{
    Stopped = false;
    Unreadable.clear();
    std::vector<TKVCompareEntry> leftEntries, rightEntries;
    const auto keepGoing = [this] { return Continue(); };
    if (!KVListCompareFolder(LeftFolder, Recursive, leftEntries, keepGoing, &Unreadable) ||
        !KVListCompareFolder(RightFolder, Recursive, rightEntries, keepGoing, &Unreadable))
        return false;
    if (leftEntries.empty() && rightEntries.empty()) return false;
    const Kvfilelistview::TKVNameCollator collator(false);
    const TSortedSide left(std::move(leftEntries), collator), right(std::move(rightEntries), collator);
    QHash<QString, size_t> rightIndex;
    rightIndex.reserve(qsizetype(right.size()));
    for (size_t k = 0; k < right.size(); ++k)
        rightIndex.insert(right.at(k).Path, k);

    Rows.clear();
    const size_t total = left.size() + right.size();
    size_t i = 0, j = 0;
    const auto add = [&](TKVCompareRow Row) {
        Rows.push_back(std::move(Row));
        if (OnRow) OnRow(Rows.back(), int((i + j) * 100 / total));
    };
    const auto addRightOnly = [&] {
        ++j;
        add({QString(), ccOnlyRight, right.at(j - 1).Path});
    };
    while ((i < left.size() || j < right.size()) && !Stopped) {
        if (i >= left.size()) {
            addRightOnly();
            continue;
        }
        const auto found = rightIndex.constFind(left.at(i).Path);
        if (found == rightIndex.cend()) {
            // Right entries that sort before this one come first, so the rows keep one order.
            if (j < right.size() && right.Before(j, left, i)) {
                addRightOnly();
                continue;
            }
            ++i;
            add({left.at(i - 1).Path, ccOnlyLeft, QString()});
            continue;
        }
        // Both sides follow one order, so the pair is never behind the right position.
        const size_t k = found.value();
        while (j < k)
            addRightOnly();
        const TKVFileMatch match =
            ComparePair(KVJoinPath(LeftFolder, left.at(i).Path), KVJoinPath(RightFolder, right.at(k).Path));
        const int code = match == fmSame ? ccSame : match == fmDifferent ? ccDifferent : ccNotCompared;
        ++i;
        j = qMax(j, k + 1);
        add({left.at(i - 1).Path, code, right.at(k).Path});
        if (match == fmStopped) break;
    }
    return true;
}

void KVSortCompareRows(std::vector<TKVCompareRow> &Rows, int Column)
{
    const auto byLeft = [](const TKVCompareRow &A, const TKVCompareRow &B) {
        return QString::localeAwareCompare(A.Left, B.Left) < 0;
    };
    switch (Column) {
    case 1:
        std::stable_sort(Rows.begin(), Rows.end(), byLeft);
        break;
    case 2:
        std::stable_sort(Rows.begin(), Rows.end(), [&](const TKVCompareRow &A, const TKVCompareRow &B) {
            return A.Code != B.Code ? A.Code < B.Code : byLeft(A, B);
        });
        break;
    case 3:
        std::stable_sort(Rows.begin(), Rows.end(), [](const TKVCompareRow &A, const TKVCompareRow &B) {
            return QString::localeAwareCompare(A.Right, B.Right) < 0;
        });
        break;
    default:
        break;
    }
}

} // namespace Korvabine
