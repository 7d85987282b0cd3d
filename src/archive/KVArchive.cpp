/*
 * Presents an opened archive as a browsable tree of folders and files and reports its errors as
 * text. SetFileName opens the archive through FArkLib, asking for a password while the library
 * reports one as needed or wrong, then BuildFileList turns the flat entry list into two
 * TKVArcEntryList tables whose items point to their parent folder by index. List and SetCurrentDir
 * read those tables through FCurrentDir. GetArkErrorMessage maps codes to messages, and the
 * run-error calls gather codes from many entries into one message.
 */
#include "archive/KVArchive.h"

#include "core/KVAsker.h"
#include "core/KVLangManager.h"
#include "core/formMsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

using namespace KVArk;

// Static, so one handler serves every archive object; when unset, errors go to a message box.
std::function<void(const QString &Text)> TKVArchive::ShowError;

TKVArcType GetArcType(const QString &Path)
{
    // Only the last dot of the last name part counts, case-blind: "a.tar.bz2" gives ".BZ2".
    const QString name = Path.section(u'/', -1);
    const int dot = name.lastIndexOf(u'.');
    if (dot < 0) return atNone;
    const QString ext = name.mid(dot).toUpper();
    // clang-format off
    static const QHash<QString, TKVArcType> types = {
        {QStringLiteral(".ZIP"), atZIP}, {QStringLiteral(".RAR"), atRAR}, {QStringLiteral(".ALZ"), atALZ},
        {QStringLiteral(".ARJ"), atARJ}, {QStringLiteral(".7Z"), at7z},   {QStringLiteral(".TAR"), atTAR},
        {QStringLiteral(".BZ2"), atBZ2}, {QStringLiteral(".CAB"), atCAB}, {QStringLiteral(".ISO"), atISO},
        {QStringLiteral(".EGG"), atEGG}, {QStringLiteral(".Z"), atZ},     {QStringLiteral(".LZH"), atLZH},
    };
    // clang-format on
    if (const auto it = types.constFind(ext); it != types.cend()) return *it;
    // A volume of a split archive: a dot and three characters, the last two digits.
    if (ext.size() == 4 && ext[2].isDigit() && ext[3].isDigit()) {
        // Examples: ".001" is 7z only when the name also holds ".7z", as in "x.7z.001"; ".R01" is
        // RAR; ".A00" is ALZ; any other first character gives atNone.
        const QChar first = ext[1];
        if (first.isDigit()) return name.contains(QLatin1String(".7z"), Qt::CaseInsensitive) ? at7z : atNone;
        if (first == u'R') return atRAR;
        if (first == u'A') return atALZ;
    }
    return atNone;
}

// Example: 50 falls in the third group and gives the extraction text followed by "(Error: 50)";
// codes in the last group give a plain "Ark Error", and any other code gives empty text, which
// callers skip.
QString GetArkErrorMessage(int Code)
{
    // Pairs a key looked up through KVLoadStr with its default text.
    struct TText
    {
        const char *Key;
        const char *Default;
    };
    // clang-format off
    static const TText openFile{"CANNOT_OPEN_FILE", "Failed to open a compressed file."};
    static const TText nextVolume{"CANNOT_FIND_NEXTVOLUME", "Cannot find next part of a compressed file."};
    static const TText extractFailed{"EXTRACT_FAILED", "Extraction failed. A compressed file may be corrupted."};
    static const TText password{"INVALID_PASSWORD", "Invalid Password"};
    static const TText writeFailed{"WRITE_FAILED", "Couldn't write a file."};
    static const TText unsupported{"UNSUPPORTED_ARCHIVE_FILE", "Unsupported compressed file. Or not a compressed file."};
    static const TText diskFull{"DISKISFULL", "Disk is full."};
    static const TText rarInvalid{"RAR_INVALIDFILE_OR_CORRUPTED", "Invalid password or a compressed file may be corrupted."};
    static const TText readFile{"CANNOT_READFILE", "Couldn't read a file."};
    static const TText sevenZip{"7ZDLL_LOAD_FAILED", "Couldn't load 7z.dll file."};
    static const TText createFile{"CANNOT_CREATEFILE", "Couldn't create a file."};
    static const TText unsafe{"UNSAFE_ARCHIVE_ENTRY", "An entry that would be written outside the chosen folder was refused."};
    static const TText tool{"ARCHIVER_FAILED", "The archiver program could not be started, reported an error or wrote no archive."};
    static const TText special{"SPECIAL_ARCHIVE_ENTRY", "Device, pipe and socket entries are not created; they were skipped."};
    static const TText notCarried{"ARCHIVER_NAME_REFUSED", "A chosen name cannot be handed to the archiver program exactly."};
    static const TText notStored{"ARCHIVE_CANNOT_STORE", "A chosen entry is of a kind this archive cannot hold; nothing was added."};
    static const TText nameRefused{"ARCHIVE_NAME_REFUSED", "The drive this goes to does not accept the name. Drives with the FAT or exFAT file system (most sticks and memory cards) take no name with any of the characters : ? \" * < > | \\"};
    // clang-format on
    const TText *text = nullptr;
    bool general = false;
    // in tests Code against inclusive ranges; the first group that matches wins, so order decides
    // for a code listed twice.
    auto in = [&](std::initializer_list<std::pair<int, int>> ranges) {
        return std::any_of(ranges.begin(), ranges.end(),
                           [&](auto r) { return Code >= r.first && Code <= r.second; });
    };
    if (in({{1, 9}, {16, 19}, {21, 22}, {256, 257}, {768, 768}}))
        text = &openFile;
    else if (in({{24, 24}, {87, 87}}))
        text = &nextVolume;
    else if (in({{25, 25}, {50, 50}, {53, 53}, {55, 57}, {64, 67}}))
        text = &extractFailed;
    else if (in({{32, 33}}))
        text = &password;
    else if (in({{48, 49}, {51, 52}, {54, 54}}))
        text = &writeFailed;
    else if (in({{72, 73}, {88, 88}}))
        text = &unsupported;
    else if (Code == 84)
        text = &diskFull;
    else if (Code == 96)
        text = &rarInvalid;
    else if (Code == 258)
        text = &readFile;
    else if (Code == 769)
        text = &sevenZip;
    else if (Code == 1025)
        text = &createFile;
    else if (Code == aeUnsafeEntry)
        text = &unsafe;
    else if (Code == aeToolFailed)
        text = &tool;
    else if (Code == aeSpecialEntry)
        text = &special;
    else if (Code == aeNameNotCarried)
        text = &notCarried;
    else if (Code == aeCannotStore)
        text = &notStored;
    else if (Code == aeNameRefused)
        text = &nameRefused;
    else if (in({{68, 71}, {80, 80}, {82, 83}, {85, 85}, {97, 97}, {512, 513}, {1026, 1028}, {2307, 2310}}))
        general = true;
    QString result;
    if (general)
        result = QStringLiteral("Ark Error");
    else if (text)
        result = Korvabine::KVLoadStr(QLatin1String(text->Key), QLatin1String(text->Default));
    else
        return QString();
    return result + QStringLiteral("(Error: %1)").arg(Code);
}

// Items keep insertion order and FIndex maps key to position; a repeated key adds a second item
// and FIndex then points at the newest.
int TKVArcEntryList::Add(const QString &Key, std::unique_ptr<TKVArcFileItem> Item)
{
    const int index = Count();
    FItems.emplace_back(Key, std::move(Item));
    FIndex.insert(Key, index);
    return index;
}

void TKVArcEntryList::SortByKey()
{
    // Case-blind first so "a" and "B" sit as a user expects; exact order breaks ties.
    std::sort(FItems.begin(), FItems.end(), [](const auto &a, const auto &b) {
        const int c = a.first.compare(b.first, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.first < b.first;
    });
    // Positions change with the sort, so FIndex is rebuilt; indexes kept from before, such as
    // Parent, must be set only afterwards.
    FIndex.clear();
    FIndex.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        FIndex.insert(FItems[size_t(i)].first, i);
}

void TKVArcEntryList::Clear()
{
    FItems.clear();
    FIndex.clear();
}

TKVArchive::TKVArchive()
{
    // The archive receives the library's events, such as OnOpening below.
    FArkLib.SetEvent(this);
}

TKVArchive::~TKVArchive() = default;

void TKVArchive::SetAddOption(TKVAddOption Option, bool On)
{
    // Each option is one bit of FAddOptions, at its enum value.
    if (On)
        FAddOptions |= 1 << Option;
    else
        FAddOptions &= ~(1 << Option);
}

void TKVArchive::ShowErrorText(int Code)
{
    ShowErrorMessage(GetArkErrorMessage(Code));
}

void TKVArchive::ShowErrorMessage(const QString &Text)
{
    // Empty text, as from an unknown code, shows nothing.
    if (Text.isEmpty()) return;
    if (ShowError)
        ShowError(Text);
    else
        Korvabine::KVMessageBox(QStringLiteral("korvabine"), QString(), Text, MB_ICONERROR);
}

void TKVArchive::BeginRunErrors()
{
    // Drops codes gathered earlier and starts collecting afresh.
    FRunErrors = TRunErrors();
    FRunErrors.Collecting = true;
}

void TKVArchive::ShowRunErrors()
{
    // exchange ends collection before anything is shown. Each known code gives one paragraph, with
    // its count and first entry when an entry was recorded.
    const TRunErrors errors = std::exchange(FRunErrors, TRunErrors());
    QStringList parts;
    for (const int code : errors.Codes) {
        QString text = GetArkErrorMessage(code);
        if (text.isEmpty()) continue;
        const QString first = errors.FirstEntry.value(code);
        if (!first.isEmpty())
            text += u'\n' +
                    Korvabine::KVFormat(Korvabine::KVLoadStr(QStringLiteral("ARC_ERROR_ENTRIES"),
                                                             QStringLiteral("Entries: %d, the first: %s")),
                                        errors.Counts.value(code), first);
        parts << text;
    }
    ShowErrorMessage(parts.join(QStringLiteral("\n\n")));
}

bool TKVArchive::AskPassword(const QString &Name, QByteArray &Password)
{
    bool cancel = false;
    // A set OnGetPassword handler takes precedence over Asker; with neither, the answer is a
    // cancel.
    if (OnGetPassword) {
        OnGetPassword(this, Name, Password, cancel);
        return !cancel;
    }
    if (!Asker) return false;
    Korvabine::TKVAskRequest request;
    request.Kind = Korvabine::TKVAskKind::Password;
    request.Caption = Korvabine::KVLoadStr(QStringLiteral("ARC_PASSWORD"), QStringLiteral("Password"));
    request.Text = Name;
    request.Source = Name;
    const Korvabine::TKVAskAnswer answer = Asker->Ask(request);
    // An empty answer cancels: asking again for nothing would never end.
    if (answer.Code != IDOK || answer.Text.isEmpty()) return false;
    // The password is passed on as UTF-8 bytes.
    Password = answer.Text.toUtf8();
    return true;
}

void TKVArchive::DoProgress(TKVProgressState State, const QString &Text, quint64 Value)
{
    if (OnProgress) OnProgress(this, State, Text, Value);
}

void TKVArchive::SetFileName(const QString &Name)
{
    // Names differ by case on this system: only the same name is the same archive.
    if (Name == FFileName) return;
    // A new name drops the old password before any open.
    FPassword.clear();
    FFileName = Name;
    struct stat st;
    // A missing file, a non-regular file or an unknown extension leaves the name set and opens
    // nothing.
    if (::stat(KVEncodeName(Name).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        GetArcType(Name) == atNone)
        return;
    // Loops until the open succeeds, the prompt is cancelled, or a non-password error occurs; each
    // round retries with the newly entered password.
    for (;;) {
        if (FArkLib.Open(FFileName, FPassword) && FArkLib.ReadEntries()) {
            FLastError = 0;
            BuildFileList();
            return;
        }
        FLastError = FArkLib.GetLastError();
        // With no way to ask, a password error is shown like any other.
        if (FLastError == aePasswordNeeded || FLastError == aeInvalidPassword) {
            if (OnGetPassword || Asker) {
                FCancelled = false;
                QByteArray password = FPassword;
                // The prompt starts from the last password tried; a cancel sets FCancelled, which
                // OnOpening passes on as a stop.
                if (!AskPassword(FFileName, password)) {
                    FCancelled = true;
                    return;
                }
                FPassword = password;
                continue;
            }
        }
        ShowErrorText(FLastError);
        return;
    }
}

void TKVArchive::BuildFileList()
{
    // Items are added to what FFiles and FFolders already hold; ClearList empties both.
    if (!FArkLib.IsOpened()) FArkLib.Open(FFileName);
    const int count = FArkLib.GetFileItemCount();
    std::vector<int> fileEntries;
    for (int i = 0; i < count; ++i) {
        const TKVArkEntry &e = FArkLib.GetFileItem(i);
        QString path = e.Path;
        // Leading and trailing slashes are dropped, so "/a/b/" and "a/b" share one key; a name of
        // slashes only is skipped.
        while (path.endsWith(u'/'))
            path.chop(1);
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        if (path.isEmpty()) continue;
        auto item = std::make_unique<TKVArcFileItem>();
        item->Name = path.section(u'/', -1);
        item->Size = e.Size;
        item->PackedSize = e.PackedSize;
        item->Attr = e.Attr;
        item->Time = e.Time;
        // Index keeps the position in the library's list, to reach the entry again.
        item->Index = i;
        if (e.Attr & KVAttr::Directory) {
            // A folder listed twice keeps its first item; files are not checked for repeats.
            if (FFolders.IndexOf(path) < 0) FFolders.Add(path, std::move(item));
        } else {
            FFiles.Add(path, std::move(item));
        }
    }
    // Folders that occur only inside paths: folder entries first, then files.
    auto walkUp = [this](const QString &Key, TKVFileTime Time) {
        // Each missing ancestor is added with the time of the entry that first needs it, and
        // max(0, ...) turns a key without a slash into an empty parent, ending the walk. Example:
        // file "a/b/c.txt" alone adds "a/b", then "a".
        QString parent = Key.left(std::max(0, int(Key.lastIndexOf(u'/'))));
        while (!parent.isEmpty() && FFolders.IndexOf(parent) < 0) {
            auto made = std::make_unique<TKVArcFileItem>();
            made->Name = parent.section(u'/', -1);
            made->Attr = KVAttr::Directory;
            made->Time = Time;
            FFolders.Add(parent, std::move(made));
            parent = parent.left(std::max(0, int(parent.lastIndexOf(u'/'))));
        }
    };
    // Taken before the loop because walkUp grows FFolders; the folders it adds need no walk, as
    // their own ancestors are added in the same call.
    const int ownFolders = FFolders.Count();
    for (int i = 0; i < ownFolders; ++i)
        walkUp(FFolders.Key(i), FFolders.Item(i)->Time);
    for (int i = 0; i < FFiles.Count(); ++i)
        walkUp(FFiles.Key(i), FFiles.Item(i)->Time);
    // Sorting comes before Parent is set, since it moves positions.
    FFolders.SortByKey();
    auto parentOf = [this](const QString &Key) {
        const int slash = Key.lastIndexOf(u'/');
        // -1 marks the top level.
        return slash < 0 ? -1 : FFolders.IndexOf(Key.left(slash));
    };
    for (int i = 0; i < FFolders.Count(); ++i)
        FFolders.Item(i)->Parent = parentOf(FFolders.Key(i));
    for (int i = 0; i < FFiles.Count(); ++i)
        FFiles.Item(i)->Parent = parentOf(FFiles.Key(i));
}

// With Fill false Out is left as is and its size returned; otherwise folders come before files,
// each in its table's order, and an FCurrentDir that names no folder lists nothing.
int TKVArchive::List(std::vector<std::pair<QString, TKVArcFileItem *>> &Out, bool Fill) const
{
    if (!Fill) return int(Out.size());
    int current = -1;
    if (!FCurrentDir.isEmpty()) {
        current = FFolders.IndexOf(FCurrentDir);
        if (current < 0) return 0;
    }
    for (int i = 0; i < FFolders.Count(); ++i)
        if (FFolders.Item(i)->Parent == current) Out.emplace_back(FFolders.Item(i)->Name, FFolders.Item(i));
    for (int i = 0; i < FFiles.Count(); ++i)
        if (FFiles.Item(i)->Parent == current) Out.emplace_back(FFiles.Item(i)->Name, FFiles.Item(i));
    return int(Out.size());
}

bool TKVArchive::SetCurrentDir(const QString &Dir)
{
    QString target;
    // Examples from "a/b": ".." gives "a", "c" gives "a/b/c", "/x" gives "x", and "" or "/" gives
    // the top.
    if (Dir.isEmpty() || Dir == QLatin1String("/")) {
        target.clear();
    } else if (Dir == QLatin1String("..")) {
        // From a top-level folder such as "a", ".." gives the top.
        target = FCurrentDir.left(std::max(0, int(FCurrentDir.lastIndexOf(u'/'))));
    } else if (Dir.startsWith(u'/')) {
        target = Dir.mid(1);
    } else {
        target = FCurrentDir.isEmpty() ? Dir : FCurrentDir + u'/' + Dir;
    }
    while (target.endsWith(u'/'))
        target.chop(1);
    // An unknown folder is refused and FCurrentDir is kept.
    if (!target.isEmpty() && FFolders.IndexOf(target) < 0) return false;
    FCurrentDir = target;
    return true;
}

void TKVArchive::ClearList()
{
    FFiles.Clear();
    FFolders.Clear();
}

void TKVArchive::FilesInFolder(const QString &Folder, QStringList &List, bool WithFolders, bool Recursive,
                               QStringList *Unreadable)
{
    // A folder that cannot be opened is reported through Unreadable when given and its contents
    // skipped; names come in readdir order, unsorted.
    DIR *dir = ::opendir(KVEncodeName(Folder).constData());
    if (!dir) {
        if (Unreadable) *Unreadable << Folder;
        return;
    }
    while (const dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        const QString path = Folder + u'/' + KVDecodeName(QByteArray(n));
        struct stat st;
        if (::lstat(KVEncodeName(path).constData(), &st) != 0) continue;
        // Links are listed as entries, never followed into.
        if (S_ISDIR(st.st_mode)) {
            if (WithFolders) List << path;
            if (Recursive) FilesInFolder(path, List, WithFolders, Recursive, Unreadable);
        } else {
            List << path;
        }
    }
    ::closedir(dir);
}

// A cancelled password prompt also stops the library's opening.
void TKVArchive::OnOpening(const TKVArkEntry *, float, bool &Stop)
{
    Stop = FCancelled;
}

// A change of volume needs no action here.
void TKVArchive::OnMultiVolumeFileChanged(const QString &) {}
