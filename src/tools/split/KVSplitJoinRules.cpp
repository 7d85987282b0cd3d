/*
 * Holds the rules behind the split and join commands: which piece sizes are offered and proposed,
 * how a typed size is read, how piece names are recognised, sorted and widened to a whole set,
 * which target a join proposes, how progress events become a view, and what message a finished run
 * leaves. A name counts as a piece only when KVPieceName would write exactly that name, so sorting
 * and expanding agree with how pieces are created. TKVSplitProgressCounter must get fpsTotalBytes
 * and fpsPieceCount before the events it scales. The outcome functions read only the splitter's
 * fields after its run.
 */
#include "tools/split/KVSplitJoinRules.h"

#include "controls/KVLabelMarkup.h"
#include "core/KVFileNameCheck.h"
#include "core/KVLangManager.h"
#include "operations/KVFileIO.h"
#include "panes/filelist/KVFileList.h"
#include "panes/sources/SourceKinds.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"
#include "tools/split/KVFileSplitter.h"

#include <QDir>
#include <QLocale>
#include <QSet>

#include <sys/stat.h>

#include <algorithm>

namespace Korvabine {

namespace {

bool isRegularFile(const QString &Path)
{
    // stat follows a symbolic link to its target; a path that cannot be stat'ed, or names a folder
    // or device, is not a regular file.
    struct stat st;
    return ::stat(KVEncodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path without its extension (the whole path when the name has none).
QString stemOf(const QString &Path)
{
    const QString name = KVFileNamePart(Path);
    const qsizetype dot = pruvoShell::ExtensionDotOf(name);
    // Cuts as many characters off the whole path as the extension, dot included, has in the name:
    // for the name "x.001", with its dot at 1, the last four characters go.
    return dot < 0 ? Path : Path.left(Path.size() - (name.size() - dot));
}

// The piece number of a path written as KVPieceName writes it; -1 for any other name.
qint64 pieceNumber(const QString &Path)
{
    if (!KVIsPieceName(Path)) return -1;
    const QString stem = stemOf(Path);
    bool ok = false;
    const qint64 n = Path.mid(stem.size() + 1).toLongLong(&ok);
    // The round trip rejects names KVPieceName never writes: "x.0001" reads as 1, but piece 1 is
    // "x.001", so it gives -1. The INT_MAX bound comes before the cast to int.
    return ok && n > 0 && n <= INT_MAX && KVPieceName(stem, int(n)) == Path ? n : -1;
}

int compareNames(const QString &A, const QString &B)
{
    const int c = QString::compare(A, B, Qt::CaseInsensitive);
    // The case-sensitive pass only breaks ties, so names that differ in case alone still get a
    // fixed order.
    return c != 0 ? c : QString::compare(A, B, Qt::CaseSensitive);
}

} // namespace

// --- the split dialog ----------------------------------------------------------------------------

QStringList KVSplitSizeEntries()
{
    return {QStringLiteral("1440 KB"), QStringLiteral("2880 KB"), QStringLiteral("5 MB"),
            QStringLiteral("10 MB"),   QStringLiteral("20 MB"),   QStringLiteral("50 MB"),
            QStringLiteral("100 MB")};
}

TKVSplitSizeChoice KVDefaultSplitSize(quint64 FileSize)
{
    // clang-format off
    static const struct { quint64 Below; int Index; } rows[] = {
        {1474560, -1}, {5242880, 0}, {20971520, 2}, {52428800, 3}, {104857600, 4}, {209715200, 5},
    };
    // clang-format on
    int index = 6;
    // Takes the first row whose bound the size is below. A file of 10485760 bytes passes 5242880
    // and stops at 20971520, giving index 2, "5 MB"; a size past every bound keeps index 6, "100
    // MB".
    for (const auto &row : rows)
        if (FileSize < row.Below) {
            index = row.Index;
            break;
        }
    // -1 stands for a size that is not among KVSplitSizeEntries, so the text is given alone.
    if (index < 0) return {-1, QStringLiteral("720 KB")};
    return {index, KVSplitSizeEntries().at(index)};
}

quint64 KVSplitSizeOf(const QString &Text)
{
    // The number must be whole up to its unit: "1.5 MB" is no size (not one megabyte).
    const QString text = Text.trimmed();
    qsizetype cut = 0;
    // Stops at the first blank or letter; everything before it must be digits. "1.5 MB" stops at
    // the blank and fails on the dot, and "MB" alone leaves cut at 0.
    while (cut < text.size() && text.at(cut) != u' ' && !text.at(cut).isLetter())
        ++cut;
    if (cut == 0) return 0;
    for (qsizetype i = 0; i < cut; ++i)
        if (!IsNum(text.at(i))) return 0;
    // StrToSize reads the whole text, unit included; a result of 0 or less is no size.
    const qint64 size = StrToSize(text);
    return size > 0 ? quint64(size) : 0;
}

quint64 KVSplitPieceCount(quint64 FileSize, quint64 SplitSize)
{
    if (SplitSize == 0) return 0;
    // Rounds up without adding to FileSize, so sizes near the top of the range cannot overflow: 10
    // bytes in pieces of 3 give 3 + 1 = 4.
    return FileSize / SplitSize + (FileSize % SplitSize != 0 ? 1 : 0);
}

// --- the join dialog -----------------------------------------------------------------------------

bool KVIsPieceName(const QString &Path)
{
    const QString name = KVFileNamePart(Path);
    const qsizetype dot = pruvoShell::ExtensionDotOf(name);
    // At least three digits after the last dot, and nothing else: ".001" and ".1000" pass, ".01"
    // and ".0a1" do not.
    if (dot < 0 || name.size() - dot - 1 < 3) return false;
    for (qsizetype i = dot + 1; i < name.size(); ++i)
        if (!IsNum(name.at(i))) return false;
    return true;
}

void KVSortPieces(QStringList &Files)
{
    // Pieces sort by their name without the number, then by the number; other files by their
    // whole name. One key per file keeps the order consistent however the two kinds mix.
    struct TKey
    {
        QString Text;
        qint64 Number;
        QString Path;
    };
    std::vector<TKey> keys;
    keys.reserve(size_t(Files.size()));
    for (const QString &file : std::as_const(Files)) {
        const qint64 n = pieceNumber(file);
        // A piece keys on its stem and number, any other file on its whole path with -1. "a.002",
        // "a.txt", "a.001" become ("a",2), ("a.txt",-1), ("a",1) and sort as a.001, a.002, a.txt.
        keys.push_back({n > 0 ? stemOf(file) : file, n, file});
    }
    // stable_sort leaves files with equal keys in the order they came.
    std::stable_sort(keys.begin(), keys.end(), [](const TKey &A, const TKey &B) {
        const int c = compareNames(A.Text, B.Text);
        return c != 0 ? c < 0 : A.Number < B.Number;
    });
    for (qsizetype i = 0; i < Files.size(); ++i)
        Files[i] = keys[size_t(i)].Path;
}

QStringList KVExpandPieces(const QStringList &Files)
{
    QStringList list = Files;
    // Only a single file is widened to its set; several files are joined as chosen.
    if (list.size() != 1) return list;
    const QString path = list.first();
    const QString ext = path.mid(stemOf(path).size());
    bool expand = false;
    if (ext.compare(QStringLiteral(".crc"), Qt::CaseInsensitive) == 0) {
        // The information file is no piece itself, so it leaves the list and only the pieces of
        // its stem are gathered.
        list.clear();
        expand = true;
    } else {
        expand = KVIsPieceName(path);
    }
    if (!expand) return list;
    const QString stem = stemOf(path);
    QSet<QString> listed(list.cbegin(), list.cend());
    // Past ".999" too: a split of more than 999 pieces goes on with ".1000".
    for (int i = 1; i < INT_MAX; ++i) {
        const QString piece = KVPieceName(stem, i);
        // The scan ends at the first number with no regular file, so a gap in the numbering ends
        // the set.
        if (!isRegularFile(piece)) break;
        // The chosen piece is already listed and is not added twice.
        if (!listed.contains(piece)) {
            list.append(piece);
            listed.insert(piece);
        }
    }
    KVSortPieces(list);
    return list;
}

quint64 KVFilesTotalSize(const QStringList &Files)
{
    quint64 total = 0;
    for (const QString &file : Files)
        total += quint64(qMax<qint64>(0, pruvoShell::GetFileSize(file)));
    return total;
}

QString KVJoinSizeText(quint64 Bytes)
{
    QLocale locale;
    // Group separators are forced on, so 1234567 shows as "1,234,567 bytes" in an English locale.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(Bytes) + QStringLiteral(" bytes");
}

// --- the commands --------------------------------------------------------------------------------

bool KVSplitAllowed(bool HasPane, TKVViewMode ViewMode, int FocusedKind)
{
    return HasPane && ViewMode == vmLocal && FocusedKind == Kvfilelistview::fitFile;
}

bool KVJoinAllowed(bool HasPane, TKVViewMode ViewMode, int WorkingCount)
{
    return HasPane && ViewMode == vmLocal && WorkingCount > 0;
}

bool KVCompareAllowed(int PaneCount, TKVViewMode LeftViewMode, TKVViewMode RightViewMode)
{
    return PaneCount == 2 && LeftViewMode == vmLocal && RightViewMode == vmLocal;
}

QString KVSplitTarget(const QString &PaneFolder, const QString &DestFolder, const QString &Source)
{
    QString folder = DestFolder;
    // An empty destination means the pane's folder; a relative one is taken under it.
    if (folder.isEmpty())
        folder = PaneFolder;
    else if (!KVIsAbsolutePath(folder))
        folder = KVJoinPath(PaneFolder, folder);
    QString name, ext;
    pruvoShell::ParseFileName(KVFileNamePart(Source), name, ext);
    // The extension is dropped: "report.zip" is split as "report", so its pieces become
    // "report.001" and on.
    return KVJoinPath(folder, name);
}

QString KVPlainFileName(const QString &Name)
{
    // With no slash lastIndexOf gives -1, and the whole name is kept.
    const QString plain = Name.mid(Name.lastIndexOf(u'/') + 1);
    // A NUL would cut the name the system gets short of the one shown: such a name is no name.
    return KVIsValidName(plain) ? plain : QString();
}

QString KVProposedJoinName(const QString &FirstFile)
{
    TKVSplitInfo info;
    // The name recorded in the information file comes first, then a header in the first piece,
    // then the chosen file's name without its extension.
    if (KVReadSplitInfo(KVSplitInfoPathOf(FirstFile), info)) {
        const QString name = KVPlainFileName(info.FileName);
        if (!name.isEmpty()) return name;
    }
    // Only a header of the full form names the file; a slash in some other text does not.
    TKVForeignHeader header;
    // The header is read from piece ".001" of the stem, whichever piece was chosen.
    if (KVReadForeignHeader(stemOf(FirstFile) + QStringLiteral(".001"), header)) {
        QString text = KVDecodeName(header.Name);
        const QString name = KVPlainFileName(KVTrimRight(text));
        if (!name.isEmpty()) return name;
    }
    QString name, ext;
    pruvoShell::ParseFileName(KVFileNamePart(FirstFile), name, ext);
    return name;
}

QString KVJoinTarget(const QString &PaneFolder, const QString &Text)
{
    // An empty text gives an empty target, not the pane's folder.
    if (Text.isEmpty()) return QString();
    if (KVIsAbsolutePath(Text)) return Text;
    return KVJoinPath(PaneFolder, Text);
}

// --- progress ------------------------------------------------------------------------------------

TKVProgressView TKVSplitProgressCounter::Step(int State, const QString &Text, quint64 Value)
{
    // Each call fills only the fields its event changes.
    TKVProgressView view;
    switch (State) {
    case fpsPieceBegin:
        // DoneCount counts begins, so Count names the piece being written: the third begin of five
        // shows "(3/5)".
        ++DoneCount;
        view.FileName = QStringLiteral("%1 (%2)").arg(KVFileNamePart(Text), KVShortSizeText(Value));
        view.Count = QStringLiteral("(%1/%2)").arg(DoneCount).arg(TotalCount);
        break;
    case fpsBytes:
        DoneBytes += Value;
        // The 128-bit product cannot overflow for any 64-bit DoneBytes; 750 of 1000 bytes gives
        // 75, and the result is capped at 100. The test keeps a total of 0 from dividing.
        if (TotalBytes > 0)
            view.Percent = int(
                qMin<unsigned __int128>(static_cast<unsigned __int128>(DoneBytes) * 100 / TotalBytes, 100));
        break;
    case fpsPieceCount:
        // A new piece count restarts the counting of begins.
        TotalCount = Value;
        DoneCount = 0;
        view.Count = QStringLiteral("(0/%1)").arg(Value);
        break;
    case fpsTotalBytes:
        TotalBytes = Value;
        DoneBytes = 0;
        view.Percent = 0;
        break;
    default:
        break;
    }
    return view;
}

// --- what the user is told -----------------------------------------------------------------------

namespace {
QString nameText(const QString &Path)
{
    return QStringLiteral("<b>") + KVEscapeLabelText(Path) + QStringLiteral("</b>");
}

QString errorText(qint32 Code)
{
    return KVEscapeLabelText(KVErrorText(quint32(Code)));
}

// A run that succeeded is done; a cancelled one is the user's own doing: neither needs words.
bool needsNoWords(const TKVFileSplitter &Splitter, TKVSplitJoinOutcome &Outcome)
{
    // Done is set here as a side effect; a cancel also returns true but leaves Done false.
    Outcome.Done = Splitter.LastError == 0;
    return Outcome.Done || quint32(Splitter.LastError) == KVError::Cancelled;
}
} // namespace

TKVSplitJoinOutcome KVSplitOutcome(const TKVFileSplitter &Splitter)
{
    TKVSplitJoinOutcome r;
    if (needsNoWords(Splitter, r)) return r;
    switch (quint32(Splitter.LastError)) {
    // A piece size of 0 tells the two refusals of this code apart.
    case KVError::InvalidParameter:
        r.Message =
            Splitter.SplitSize == 0
                ? KVLoadStr(QStringLiteral("SPLIT_NOSIZE"),
                            QStringLiteral("The piece size is not a size: nothing was split."))
                : KVFormat(KVLoadStr(QStringLiteral("SPLIT_TOOSMALL"),
                                     QStringLiteral("%s is not larger than one piece: nothing was split.")),
                           nameText(KVFileNamePart(Splitter.FileName)));
        break;
    case KVError::FileExists:
        r.Message = KVLoadStr(QStringLiteral("SPLIT_EXISTS"),
                              QStringLiteral("Pieces or an information file of this name are already in the "
                                             "destination folder: nothing was split."));
        break;
    default:
        r.Message =
            KVFormat(KVLoadStr(QStringLiteral("SPLIT_FAILED"), QStringLiteral("%s could not be split:\n%s")),
                     nameText(KVFileNamePart(Splitter.FileName)), errorText(Splitter.LastError));
        break;
    }
    return r;
}

TKVSplitJoinOutcome KVJoinOutcome(const TKVFileSplitter &Splitter)
{
    TKVSplitJoinOutcome r;
    // Tested before the error code, so a binary join with no files gets this message even when
    // LastError is 0.
    if (!Splitter.IsText && Splitter.Files.isEmpty()) {
        r.Message = KVLoadStr(QStringLiteral("JOIN_NOFILES"), QStringLiteral("There are no files to join."));
        return r;
    }
    if (needsNoWords(Splitter, r)) return r;
    const QString target = nameText(Splitter.FileName);
    switch (quint32(Splitter.LastError)) {
    case KVError::FileExists:
        r.Message = KVFormat(KVLoadStr(QStringLiteral("JOIN_EXISTS"),
                                       QStringLiteral("%s already exists: nothing was joined.")),
                             target);
        break;
    case quint32(KVJoinMismatch): {
        const TKVSplitInfo &info = Splitter.Info;
        QString lines;
        // Only a value the information file records and the result differs from gets a line;
        // section keeps the number without " bytes".
        if (info.HasSize && info.Size != Splitter.JoinedSize)
            lines += KVFormat(KVLoadStr(QStringLiteral("JOIN_SIZEDIFF"),
                                        QStringLiteral("\nSize: %s bytes, recorded %s bytes")),
                              KVJoinSizeText(Splitter.JoinedSize).section(u' ', 0, 0),
                              KVJoinSizeText(info.Size).section(u' ', 0, 0));
        // Both checksums are shown in uppercase hexadecimal.
        if (info.HasCRC && info.CRC != Splitter.JoinedCRC)
            lines += KVFormat(
                KVLoadStr(QStringLiteral("JOIN_CRCDIFF"), QStringLiteral("\nCRC-32: %X, recorded %X")),
                Splitter.JoinedCRC, info.CRC);
        r.Message = KVFormat(KVLoadStr(QStringLiteral("JOIN_MISMATCH"),
                                       QStringLiteral("%s was joined, but it differs from what the "
                                                      "information file of the pieces records:%s")),
                             target, lines);
        break;
    }
    default:
        r.Message = KVFormat(KVLoadStr(QStringLiteral("JOIN_FAILED"),
                                       QStringLiteral("%s could not be joined; nothing was written:\n%s")),
                             target, errorText(Splitter.LastError));
        break;
    }
    return r;
}

} // namespace Korvabine
