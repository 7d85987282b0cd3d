#include "shell/KVPropertiesDialog.h"

#include "shell/KVFileTypes.h"
#include "shell/KVTextHook.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QStorageInfo>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {
struct TStat
{
    bool Ok = false;
    struct statx St = {};
};

TStat statOf(const QString &Path)
{
    TStat r;
    r.Ok = ::statx(AT_FDCWD, KVEncodeName(Path).constData(), AT_SYMLINK_NOFOLLOW,
                   STATX_BASIC_STATS | STATX_BTIME, &r.St) == 0;
    return r;
}

QDateTime timeOf(const struct statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

QString userName(uid_t Uid)
{
    const passwd *p = ::getpwuid(Uid);
    return p ? QString::fromLocal8Bit(p->pw_name) : QString::number(Uid);
}

QString groupName(gid_t Gid)
{
    const group *g = ::getgrgid(Gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(Gid);
}

QString typeText(const QString &Path, const TStat &s)
{
    if (S_ISDIR(s.St.stx_mode))
        return pruvoShell::LoadText(QStringLiteral("PROP_FOLDER"), QStringLiteral("Folder"));
    const QMimeType Type = QMimeDatabase().mimeTypeForFile(Path, QMimeDatabase::MatchDefault);
    const QString Text =
        Type.comment().isEmpty() ? Type.name() : Type.comment() + QStringLiteral(" (") + Type.name() + u')';
    if (S_ISLNK(s.St.stx_mode))
        return pruvoShell::LoadText(QStringLiteral("PROP_LINKTO"), QStringLiteral("Link to %1")).arg(Text);
    return Text;
}

QString dateText(const QDateTime &t)
{
    return t.isValid() ? QLocale().toString(t.toLocalTime(), QLocale::LongFormat) : QStringLiteral("-");
}
} // namespace

bool KVIsMountPoint(const QString &Path)
{
    struct stat Self = {}, Parent = {};
    const QByteArray Name = KVEncodeName(Path);
    if (::lstat(Name.constData(), &Self) != 0 || !S_ISDIR(Self.st_mode)) return false;
    if (::stat(KVEncodeName(Path + QStringLiteral("/..")).constData(), &Parent) != 0) return false;
    // The root is its own parent.
    return Self.st_dev != Parent.st_dev || Self.st_ino == Parent.st_ino;
}

QString KVFormatSize(qint64 Size)
{
    const QString Bytes = pruvoShell::LoadText(QStringLiteral("PROP_BYTES"), QStringLiteral("%1 bytes"))
                              .arg(QLocale().toString(Size));
    if (Size < 1024) return Bytes;
    return QLocale().formattedDataSize(Size, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral(" (") +
           Bytes + u')';
}

TKVPropertiesInfo KVGatherProperties(const QStringList &Paths)
{
    TKVPropertiesInfo Info;
    Info.Paths = Paths;
    bool First = true;
    QString Type;
    quint32 AllSet = 07777, AnySet = 0;
    Info.CanChangeMode = !Paths.isEmpty();
    for (const QString &Path : Paths) {
        const TStat s = statOf(Path);
        if (!s.Ok) {
            Info.CanChangeMode = false;
            continue;
        }
        const QFileInfo Fi(Path);
        const QString Location = Fi.absolutePath();
        const QString T = typeText(Path, s);
        const QString O = userName(s.St.stx_uid), G = groupName(s.St.stx_gid);
        if (First) {
            Info.Location = Location;
            Type = T;
            Info.Owner = O;
            Info.Group = G;
        } else {
            if (Info.Location != Location) Info.Location.clear();
            if (Type != T)
                Type =
                    pruvoShell::LoadText(QStringLiteral("PROP_MULTITYPE"), QStringLiteral("Multiple types"));
            if (Info.Owner != O) Info.Owner.clear();
            if (Info.Group != G) Info.Group.clear();
        }
        First = false;
        const quint32 Mode = s.St.stx_mode & 07777;
        AllSet &= Mode;
        AnySet |= Mode;
        if (S_ISLNK(s.St.stx_mode)) {
            Info.CanChangeMode = false; // a link's own permissions mean nothing
            Info.LinkTarget = Fi.symLinkTarget();
        }
        if (S_ISDIR(s.St.stx_mode)) {
            ++Info.FolderCount;
        } else {
            ++Info.FileCount;
            Info.Size += qint64(s.St.stx_size);
        }
        if (Paths.size() == 1) {
            Info.Name = Fi.fileName().isEmpty() ? Path : Fi.fileName();
            Info.Modified = timeOf(s.St.stx_mtime);
            Info.Accessed = timeOf(s.St.stx_atime);
            // Without a birth time the change time stands in.
            Info.Created = timeOf((s.St.stx_mask & STATX_BTIME) ? s.St.stx_btime : s.St.stx_ctime);
            if (KVIsMountPoint(Path)) {
                const QStorageInfo Storage(Path);
                Info.IsMountPoint = true;
                Info.FileSystem = QString::fromLatin1(Storage.fileSystemType());
                Info.Total = Storage.bytesTotal();
                Info.Free = Storage.bytesAvailable();
            }
        }
    }
    if (Paths.size() != 1) {
        Info.Name =
            pruvoShell::LoadText(QStringLiteral("PROP_OBJECTS"), QStringLiteral("%1 files, %2 folders"))
                .arg(Info.FileCount)
                .arg(Info.FolderCount);
        Info.LinkTarget.clear();
    }
    Info.TypeText = Type;
    Info.Mode = First ? 0 : AllSet;
    Info.MixedMode = AllSet ^ AnySet;
    return Info;
}

TKVTreeTotals KVMeasureFolders(const QStringList &Folders, const std::atomic_bool &Cancel)
{
    TKVTreeTotals Totals;
    for (const QString &Folder : Folders) {
        QDirIterator It(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (It.hasNext() && !Cancel.load()) {
            const QString Path = It.next();
            struct stat St = {};
            if (::lstat(KVEncodeName(Path).constData(), &St) != 0) continue;
            if (S_ISDIR(St.st_mode)) {
                ++Totals.Folders;
            } else {
                ++Totals.Files;
                Totals.Size += St.st_size;
            }
        }
    }
    return Totals;
}

QStringList KVApplyPermissions(const QStringList &Paths, quint32 Set, quint32 Clear)
{
    QStringList Failed;
    for (const QString &Path : Paths) {
        struct stat St = {};
        const QByteArray Name = KVEncodeName(Path);
        // chmod follows links: a link is never changed through its target here.
        if (::lstat(Name.constData(), &St) != 0 || S_ISLNK(St.st_mode)) {
            Failed << Path;
            continue;
        }
        const mode_t Mode = ((St.st_mode & 07777) | Set) & ~Clear;
        if (Mode != (St.st_mode & 07777) && ::chmod(Name.constData(), Mode) != 0) Failed << Path;
    }
    return Failed;
}

// ---------------------------------------------------------------------------------------------

TKVPropertiesDialog::TKVPropertiesDialog(const QStringList &Paths, QWidget *Parent)
    : QDialog(Parent), FInfo(KVGatherProperties(Paths)), FCancel(std::make_shared<std::atomic_bool>(false))
{
    using pruvoShell::LoadText;
    setWindowTitle(
        LoadText(QStringLiteral("PROP_TITLE"), QStringLiteral("Properties of %1")).arg(FInfo.Name));
    auto *Layout = new QVBoxLayout(this);
    auto *Form = new QFormLayout;
    Layout->addLayout(Form);
    auto row = [&](const QString &Key, const QString &Label, const QString &Value) {
        auto *L = new QLabel(Value, this);
        L->setTextInteractionFlags(Qt::TextSelectableByMouse);
        L->setTextFormat(Qt::PlainText);
        Form->addRow(LoadText(Key, Label), L);
        return L;
    };
    row(QStringLiteral("PROP_NAME"), QStringLiteral("Name:"), FInfo.Name);
    row(QStringLiteral("PROP_TYPE"), QStringLiteral("Type:"), FInfo.TypeText);
    if (!FInfo.Location.isEmpty())
        row(QStringLiteral("PROP_LOCATION"), QStringLiteral("Location:"), FInfo.Location);
    if (!FInfo.LinkTarget.isEmpty())
        row(QStringLiteral("PROP_TARGET"), QStringLiteral("Link target:"), FInfo.LinkTarget);
    FSizeLabel = row(QStringLiteral("PROP_SIZE"), QStringLiteral("Size:"), KVFormatSize(FInfo.Size));
    if (FInfo.IsMountPoint) {
        row(QStringLiteral("PROP_FILESYSTEM"), QStringLiteral("File system:"), FInfo.FileSystem);
        row(QStringLiteral("PROP_CAPACITY"), QStringLiteral("Capacity:"), KVFormatSize(FInfo.Total));
        row(QStringLiteral("PROP_FREE"), QStringLiteral("Free:"), KVFormatSize(FInfo.Free));
    }
    if (Paths.size() == 1) {
        row(QStringLiteral("PROP_CREATED"), QStringLiteral("Created:"), dateText(FInfo.Created));
        row(QStringLiteral("PROP_MODIFIED"), QStringLiteral("Modified:"), dateText(FInfo.Modified));
        row(QStringLiteral("PROP_ACCESSED"), QStringLiteral("Accessed:"), dateText(FInfo.Accessed));
    }
    row(QStringLiteral("PROP_OWNER"), QStringLiteral("Owner:"),
        FInfo.Owner.isEmpty() ? QStringLiteral("-") : FInfo.Owner);
    row(QStringLiteral("PROP_GROUP"), QStringLiteral("Group:"),
        FInfo.Group.isEmpty() ? QStringLiteral("-") : FInfo.Group);

    auto *Grid = new QGridLayout;
    const QString Columns[3] = {LoadText(QStringLiteral("PROP_READ"), QStringLiteral("Read")),
                                LoadText(QStringLiteral("PROP_WRITE"), QStringLiteral("Write")),
                                LoadText(QStringLiteral("PROP_EXECUTE"), QStringLiteral("Execute"))};
    const QString Rows[3] = {LoadText(QStringLiteral("PROP_USER"), QStringLiteral("Owner")),
                             LoadText(QStringLiteral("PROP_GROUPS"), QStringLiteral("Group")),
                             LoadText(QStringLiteral("PROP_OTHERS"), QStringLiteral("Others"))};
    for (int c = 0; c < 3; ++c)
        Grid->addWidget(new QLabel(Columns[c], this), 0, c + 1);
    for (int r = 0; r < 3; ++r) {
        Grid->addWidget(new QLabel(Rows[r], this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            const int Bit = r * 3 + c;
            const quint32 Mask = 0400u >> Bit;
            auto *Box = new QCheckBox(this);
            if (FInfo.MixedMode & Mask) {
                Box->setTristate(true);
                Box->setCheckState(Qt::PartiallyChecked);
            } else {
                Box->setChecked(FInfo.Mode & Mask);
            }
            Box->setEnabled(FInfo.CanChangeMode);
            Grid->addWidget(Box, r + 1, c + 1);
            FBoxes[Bit] = Box;
        }
    }
    Form->addRow(LoadText(QStringLiteral("PROP_PERMISSIONS"), QStringLiteral("Permissions:")), Grid);

    auto *Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    Layout->addWidget(Buttons);
    if (FInfo.FolderCount > 0) measureFolders();
}

TKVPropertiesDialog::~TKVPropertiesDialog()
{
    FCancel->store(true);
}

void TKVPropertiesDialog::measureFolders()
{
    QStringList Folders;
    for (const QString &p : FInfo.Paths) {
        struct stat St = {};
        if (::lstat(KVEncodeName(p).constData(), &St) == 0 && S_ISDIR(St.st_mode)) Folders << p;
    }
    FSizeLabel->setText(
        pruvoShell::LoadText(QStringLiteral("PROP_MEASURING"), QStringLiteral("%1, measuring…"))
            .arg(KVFormatSize(FInfo.Size)));
    auto *Watcher = new QFutureWatcher<TKVTreeTotals>(this);
    connect(Watcher, &QFutureWatcher<TKVTreeTotals>::finished, this, [this, Watcher] {
        const TKVTreeTotals t = Watcher->result();
        FSizeLabel->setText(KVFormatSize(FInfo.Size + t.Size) + u'\n' +
                            pruvoShell::LoadText(QStringLiteral("PROP_CONTAINS"),
                                                 QStringLiteral("Contains %1 files, %2 folders"))
                                .arg(FInfo.FileCount + t.Files)
                                .arg(FInfo.FolderCount + t.Folders));
    });
    // The worker holds its own copies, so the dialog may close while it runs.
    const std::shared_ptr<std::atomic_bool> Cancel = FCancel;
    Watcher->setFuture(QtConcurrent::run([Folders, Cancel] { return KVMeasureFolders(Folders, *Cancel); }));
}

bool TKVPropertiesDialog::Apply()
{
    if (!FInfo.CanChangeMode) return true;
    quint32 Set = 0, Clear = 0;
    for (int Bit = 0; Bit < 9; ++Bit) {
        const quint32 Mask = 0400u >> Bit;
        const Qt::CheckState State = FBoxes[Bit]->checkState();
        const bool WasMixed = FInfo.MixedMode & Mask;
        if (State == Qt::Checked && (WasMixed || !(FInfo.Mode & Mask)))
            Set |= Mask;
        else if (State == Qt::Unchecked && (WasMixed || (FInfo.Mode & Mask)))
            Clear |= Mask;
    }
    if (!Set && !Clear) return true;
    const QStringList Failed = KVApplyPermissions(FInfo.Paths, Set, Clear);
    if (Failed.isEmpty()) return true;
    const QString Text =
        pruvoShell::LoadText(QStringLiteral("PROP_CHMOD_FAILED"),
                             QStringLiteral("The permissions of these entries could not be changed:\n%1"))
            .arg(Failed.join(u'\n'));
    if (OnError)
        OnError(Text);
    else
        QMessageBox::warning(this, windowTitle(), Text);
    return false;
}

void TKVPropertiesDialog::accept()
{
    Apply();
    QDialog::accept();
}

TKVPropertiesDialog *KVShowPropertiesDialog(QWidget *Owner, const QStringList &Paths)
{
    auto *Dialog = new TKVPropertiesDialog(Paths, Owner); // owned by Owner, and freed on close
    Dialog->setAttribute(Qt::WA_DeleteOnClose);
    Dialog->show();
    return Dialog;
}
