#pragma once
// One archive file: its entries as a tree of folders and files, a current folder for browsing,
// extraction of chosen entries and creation of archives. Work runs on the interface thread; the
// library's callbacks arrive on it while an operation runs.

#include "archive/KVArkLib.h"
#include "panes/sources/FileListEnumerator.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace Korvabine {
class IKVAsker;
}

enum TKVArcType : int {
    atNone = 0,
    atZIP = 1,
    atRAR = 2,
    atALZ = 3,
    atARJ = 4,
    at7z = 5,
    atTAR = 6,
    atCAB = 7,
    atISO = 8,
    atEGG = 9,
    atZ = 10,
    atLZH = 11,
    atBZ2 = 12,
};

// The type by file name alone; multi-volume names included.
TKVArcType GetArcType(const QString &Path);
// The user's text for an error code, empty for a code that has none.
QString GetArkErrorMessage(int Code);

struct TKVArcFileItem
{
    QString Name; // last component of the entry's path
    quint64 Size = 0;
    quint64 PackedSize = 0;
    quint32 Attr = 0; // 0x10 for a folder
    TKVFileTime Time = 0;
    int Parent = -1; // index in FFolders, -1 for the root
    int Index = -1;  // the library's entry index, -1 for a folder made up from paths
};

enum TKVProgressState : int {
    psFileStart = 0, // text: the entry's path, value: its size
    psProgress = 1,  // value: percentage of the whole operation
    psFinished = 2,
    psFileCount = 3,
    psTotalBytes = 4,
};

enum TKVAddOption : int {
    aoNone = 0,
    aoIncludeSubfolders = 1,
    aoFreshen = 2,
    aoUpdate = 3,
    aoMove = 4,
};

// Keyed entries: the key is the path inside the archive ("/"-separated, no trailing "/").
class TKVArcEntryList
{
public:
    int Count() const { return int(FItems.size()); }
    const QString &Key(int Index) const { return FItems[size_t(Index)].first; }
    TKVArcFileItem *Item(int Index) const { return FItems[size_t(Index)].second.get(); }
    int IndexOf(const QString &Key) const { return FIndex.value(Key, -1); }
    int Add(const QString &Key, std::unique_ptr<TKVArcFileItem> Item);
    void SortByKey();
    void Clear();

private:
    std::vector<std::pair<QString, std::unique_ptr<TKVArcFileItem>>> FItems;
    QHash<QString, int> FIndex;
};

using TKVArcProgressEvent =
    std::function<void(void *Sender, TKVProgressState State, const QString &Text, quint64 Value)>;
using TKVArcFileExistsEvent =
    std::function<void(void *Sender, TKVArcFileItem *Entry, const QString &Existing, int &Answer)>;
using TKVArcChangeVolumeEvent = std::function<void(const QString &VolumeName, int &Answer)>;

class TKVArchive : public IKVArkEvent
{
public:
    TKVArchive();
    ~TKVArchive() override;
    TKVArchive(const TKVArchive &) = delete;
    TKVArchive &operator=(const TKVArchive &) = delete;

    QString FFileName;
    QString FCurrentDir;
    TKVArkLib FArkLib;
    TKVArcProgressEvent OnProgress;
    TKVArcChangeVolumeEvent OnChangeVolume; // held for the caller; never raised here
    TKVArcFileExistsEvent OnFileExists;     // answer: TKVExistsAnswer bits
    TKVGetPasswordEvent OnGetPassword;
    // Asked when the matching event is not set (password and file-exists questions).
    Korvabine::IKVAsker *Asker = nullptr;
    bool FShowProgress = true;
    int FLastError = 0;
    TKVArcEntryList FFiles;
    TKVArcEntryList FFolders;
    int FAddOptions = 1 << aoNone; // bit per TKVAddOption
    QByteArray FPassword;          // UTF-8
    int FLevel = 1;                // 0 best, 1 normal, 2 fastest
    qint64 FVolumeSize = 0;
    QString FExternalProgram;
    QStringList FFileList;
    int FExistsAnswer = 0;
    bool FCancelled = false;

    // Error boxes go through this; tests replace it. Shows the program's message box when unset.
    static std::function<void(const QString &Text)> ShowError;

    void SetFileName(const QString &Name);
    int GetLastError() const { return FLastError; }
    virtual void BuildFileList();
    // With Fill, appends the current folder's entries (folders, then files) as (name, record).
    int List(std::vector<std::pair<QString, TKVArcFileItem *>> &Out, bool Fill = true) const;
    QString GetCurrentDir() const { return FCurrentDir; }
    bool SetCurrentDir(const QString &Dir);
    void ClearList();

    virtual bool Add();
    virtual bool Extract(const QString &Folder);
    virtual bool Delete() { return false; }
    virtual bool Test() { return false; }

    bool HasAddOption(TKVAddOption Option) const { return FAddOptions & (1 << Option); }
    void SetAddOption(TKVAddOption Option, bool On);
    // Appends every file below Folder (hidden ones too; links not followed), folders left out.
    // WithFolders also lists each folder before what it holds; without Recursive only Folder's
    // own files are listed. Folders that cannot be listed go to Unreadable when it is given.
    static void FilesInFolder(const QString &Folder, QStringList &List, bool WithFolders = false,
                              bool Recursive = true, QStringList *Unreadable = nullptr);

    // The library's callbacks.
    void OnOpening(const TKVArkEntry *Entry, float Progress, bool &Stop) override;
    void OnStartFile(const TKVArkEntry &Entry, bool &Stop) override;
    void OnProgressFile(float WholePercent, bool &Stop) override;
    void OnCompleteFile(const TKVArkEntry &Entry, int Error) override;
    void OnError(int Error, const TKVArkEntry *Entry) override;
    void OnMultiVolumeFileChanged(const QString &Path) override;
    void OnAskOverwrite(const TKVArkEntry &Entry, const QString &Existing,
                        KVArk::TKVArkOverwrite &Mode) override;
    void OnAskPassword(const TKVArkEntry *Entry, KVArk::TKVArkPasswordAsk Ask,
                       KVArk::TKVArkPasswordResult &Result, QByteArray &Password) override;

protected:
    void DoProgress(TKVProgressState State, const QString &Text, quint64 Value);
    // The password question through the event or the asker; false when cancelled.
    bool AskPassword(const QString &Name, QByteArray &Password);
    int AskFileExists(TKVArcFileItem *Entry, const QString &Existing, int Answer);
    void ShowErrorText(int Code);
    void ShowErrorMessage(const QString &Text);

    // The errors of one extraction or ZIP creation, by code in the order they first came, shown
    // together at its end: an archive with thousands of bad entries raises one box, not thousands.
    struct TRunErrors
    {
        bool Collecting = false;
        QList<int> Codes;
        QHash<int, int> Counts;
        QHash<int, QString> FirstEntry;
    };
    TRunErrors FRunErrors;
    void BeginRunErrors();
    void ShowRunErrors();

    bool AddZIP();
    bool AddOutside(int Format);
    // True, with the user told, when the drive refuses the name of the new archive Archive (a
    // stick); found before anything is written.
    bool NameRefused(const QString &Archive);
    void TellNameRefused(const QString &Archive);
    // False, with the user told, when a path cannot be handed to the archiver of Format exactly.
    bool NamesCarried(int Format, const QStringList &Paths, const QString &Archive);
    // Every chosen path, and below each chosen folder what it holds (each folder before its
    // contents; its sub-folders only with Recursive). False, with the user told, when one of them
    // cannot be read or is of a kind an archive of Type (KVArcCmd::FormatStores) cannot hold.
    bool EntriesToAdd(int Type, bool Recursive, QStringList &Entries);
};
