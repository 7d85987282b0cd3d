#pragma once
// Our own properties dialog for one or more entries of the local file system: name, type,
// location, size (folders measured in the background), times, owner and permissions.

#include <QDateTime>
#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
struct statx;

struct TKVPropertiesInfo
{
    QStringList Paths;
    QString Name;     // the entry's name, or "3 files, 1 folder"
    QString TypeText; // a description with the MIME type, or "Multiple types"
    QString Location; // the folder, or empty when the entries lie in several
    qint64 Size = 0;  // the files' own sizes; folders add theirs when measured
    int FileCount = 0;
    int FolderCount = 0;
    QString LinkTarget;
    QDateTime Created, Modified, Accessed; // one entry only
    QString Owner, Group;                  // empty when they differ
    bool IsMountPoint = false;
    QString FileSystem;
    qint64 Total = 0, Free = 0, Used = 0; // a drive's, from the file system itself
    quint32 Mode = 0;                     // the permission bits all entries share
    quint32 MixedMode = 0;                // the bits that differ between entries
    bool CanChangeMode = false;           // no link among the entries
};

struct TKVTreeTotals
{
    qint64 Size = 0;
    qint64 Files = 0;
    qint64 Folders = 0;
};

TKVPropertiesInfo KVGatherProperties(const QStringList &Paths);
// When an entry was made: its birth time where the file system keeps one, else its change time.
QDateTime KVCreationTime(const struct statx &St);
// The sizes and counts below the given folders; links are counted, never followed.
TKVTreeTotals KVMeasureFolders(const QStringList &Folders, const std::atomic_bool &Cancel);
// Sets the Set bits and clears the Clear bits of each entry's permission bits, keeping the rest
// (set-user-id, sticky); answers the entries that could not be changed.
QStringList KVApplyPermissions(const QStringList &Paths, quint32 Set, quint32 Clear);
QString KVFormatSize(qint64 Size);
// True for the root of a mounted file system (its device differs from its parent's).
bool KVIsMountPoint(const QString &Path);

class TKVPropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    TKVPropertiesDialog(const QStringList &Paths, QWidget *Parent = nullptr);
    ~TKVPropertiesDialog() override;

    const TKVPropertiesInfo &Info() const { return FInfo; }
    // The permission boxes, owner read first, others execute last.
    QCheckBox *PermissionBox(int Bit) const { return FBoxes[Bit]; }
    QLabel *SizeLabel() const { return FSizeLabel; }
    // Applies the changed permissions; false when some entry refused (it is reported).
    bool Apply();

    void accept() override;

    // Shows what could not be done; a message box unless the owner routes it elsewhere.
    std::function<void(const QString &Text)> OnError;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void measureFolders();
    void showTotals(const QString &Text);

    TKVPropertiesInfo FInfo;
    QCheckBox *FBoxes[9] = {};
    QLabel *FSizeLabel = nullptr;
    std::shared_ptr<std::atomic_bool> FCancel;
    QString FPendingTotals; // measured before the window was on the screen
};

// Shows the dialog for the entries that exist, without waiting; it frees itself when closed. Null
// when none exists.
TKVPropertiesDialog *KVShowPropertiesDialog(QWidget *Owner, const QStringList &Paths);
