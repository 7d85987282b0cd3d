/*
 * Stats each path once with statx and folds the results into one TKVPropertiesInfo, which the
 * dialog is then built from. Shared fields are blanked where entries differ, and permission bits
 * are split into those all entries share and those that differ. Folder contents are measured on a
 * worker thread that shares a cancel flag with the dialog. The result reaches the size label
 * through showTotals, which may hold it back until the window is exposed. Apply turns the checkbox
 * states into set and clear masks against the gathered mode and hands them to KVApplyPermissions.
 */
#include "shell/KVPropertiesDialog.h"

#include "shell/KVBoxFit.h"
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
#include <QWindow>
#include <QtConcurrent>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace {
// Ok is false when statx failed, and St then stays zeroed.
struct TStat
{
    bool Ok = false;
    struct statx St = {};
};

// AT_SYMLINK_NOFOLLOW makes a link describe itself rather than its target. Whether the birth time
// was filled in is told by stx_mask, which KVCreationTime checks.
TStat statOf(const QString &Path)
{
    TStat r;
    r.Ok = ::statx(AT_FDCWD, KVEncodeName(Path).constData(), AT_SYMLINK_NOFOLLOW,
                   STATX_BASIC_STATS | STATX_BTIME, &r.St) == 0;
    return r;
}

// Truncates to whole milliseconds: tv_sec 10 with tv_nsec 999999999 gives 10999 ms.
QDateTime timeOf(const struct statx_timestamp &t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000);
}

// Without a passwd entry the numeric id is shown instead, so uid 1234 reads "1234".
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

// A folder gets the plain word with no MIME lookup. Others read "comment (name)", or just the name
// when the database has no comment.
QString typeText(const QString &Path, const TStat &s)
{
    if (S_ISDIR(s.St.stx_mode))
        return pruvoShell::LoadText(QStringLiteral("PROP_FOLDER"), QStringLiteral("Folder"));
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Path, QMimeDatabase::MatchDefault);
    const QString text =
        type.comment().isEmpty() ? type.name() : type.comment() + QStringLiteral(" (") + type.name() + u')';
    if (S_ISLNK(s.St.stx_mode))
        return pruvoShell::LoadText(QStringLiteral("PROP_LINKTO"), QStringLiteral("Link to %1")).arg(text);
    return text;
}

// An invalid time shows as "-".
QString dateText(const QDateTime &t)
{
    return t.isValid() ? QLocale().toString(t.toLocalTime(), QLocale::LongFormat) : QStringLiteral("-");
}
} // namespace

// lstat keeps a link to a folder from counting. For the root, ".." is the root itself, so the
// matching inode is what marks it.
bool KVIsMountPoint(const QString &Path)
{
    struct stat self = {}, parent = {};
    const QByteArray name = KVEncodeName(Path);
    if (::lstat(name.constData(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
    if (::stat(KVEncodeName(Path + QStringLiteral("/..")).constData(), &parent) != 0) return false;
    // The root is its own parent.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

// Below 1024 only the byte count is shown. Above it, a 1024-based size with one decimal comes
// first, with the exact bytes in parentheses.
QString KVFormatSize(qint64 Size)
{
    const QString bytes = pruvoShell::LoadText(QStringLiteral("PROP_BYTES"), QStringLiteral("%1 bytes"))
                              .arg(QLocale().toString(Size));
    if (Size < 1024) return bytes;
    return QLocale().formattedDataSize(Size, 1, QLocale::DataSizeTraditionalFormat) + QStringLiteral(" (") +
           bytes + u')';
}

// allSet starts with every bit and is ANDed, while anySet starts empty and is ORed. For modes 0644
// and 0600 that gives allSet 0600, anySet 0644, and MixedMode 0044.
TKVPropertiesInfo KVGatherProperties(const QStringList &Paths)
{
    TKVPropertiesInfo info;
    info.Paths = Paths;
    bool first = true;
    QString type;
    quint32 allSet = 07777, anySet = 0;
    // An empty list can never change modes. A failed stat or any link turns it off as well.
    info.CanChangeMode = !Paths.isEmpty();
    for (const QString &path : Paths) {
        const TStat s = statOf(path);
        // An entry that cannot be statted adds nothing to the counts or sizes, but it still blocks
        // permission changes.
        if (!s.Ok) {
            info.CanChangeMode = false;
            continue;
        }
        const QFileInfo fi(path);
        const QString location = fi.absolutePath();
        const QString t = typeText(path, s);
        const QString o = userName(s.St.stx_uid), g = groupName(s.St.stx_gid);
        // The first entry that stats seeds the shared fields. Each later one clears a field it
        // disagrees with, and a differing type becomes the "multiple" text.
        if (first) {
            info.Location = location;
            type = t;
            info.Owner = o;
            info.Group = g;
        } else {
            if (info.Location != location) info.Location.clear();
            if (type != t)
                type =
                    pruvoShell::LoadText(QStringLiteral("PROP_MULTITYPE"), QStringLiteral("Multiple types"));
            if (info.Owner != o) info.Owner.clear();
            if (info.Group != g) info.Group.clear();
        }
        first = false;
        // The mask keeps set-user-id, set-group-id and sticky alongside the nine rwx bits.
        const quint32 mode = s.St.stx_mode & 07777;
        allSet &= mode;
        anySet |= mode;
        if (S_ISLNK(s.St.stx_mode)) {
            info.CanChangeMode = false; // a link's own permissions mean nothing
            info.LinkTarget = fi.symLinkTarget();
        }
        if (S_ISDIR(s.St.stx_mode)) {
            ++info.FolderCount;
        } else {
            ++info.FileCount;
            info.Size += qint64(s.St.stx_size);
        }
        // Times, name and drive details are gathered only for a single entry.
        if (Paths.size() == 1) {
            info.Name = fi.fileName().isEmpty() ? path : fi.fileName();
            info.Modified = timeOf(s.St.stx_mtime);
            info.Accessed = timeOf(s.St.stx_atime);
            info.Created = KVCreationTime(s.St);
            if (KVIsMountPoint(path)) {
                const QStorageInfo storage(path);
                info.IsMountPoint = true;
                info.FileSystem = QString::fromLatin1(storage.fileSystemType());
                info.Total = storage.bytesTotal();
                info.Free = storage.bytesAvailable();
                // bytesFree includes space reserved for the superuser, which bytesAvailable leaves
                // out. qMax keeps a negative difference at zero.
                info.Used = qMax<qint64>(0, info.Total - storage.bytesFree());
            }
        }
    }
    // Several entries get a count as their name, and a link target is shown only for one entry.
    if (Paths.size() != 1) {
        info.Name =
            pruvoShell::LoadText(QStringLiteral("PROP_OBJECTS"), QStringLiteral("%1 files, %2 folders"))
                .arg(info.FileCount)
                .arg(info.FolderCount);
        info.LinkTarget.clear();
    }
    info.TypeText = type;
    // Mode is 0 when no entry could be statted.
    info.Mode = first ? 0 : allSet;
    info.MixedMode = allSet ^ anySet;
    return info;
}

// stx_mask lacks STATX_BTIME on file systems that keep no birth time, so those fall back to the
// change time.
QDateTime KVCreationTime(const struct statx &St)
{
    // A birth time of zero is one the file system did not record (the root of an ext4 volume).
    const bool born = (St.stx_mask & STATX_BTIME) && (St.stx_btime.tv_sec != 0 || St.stx_btime.tv_nsec != 0);
    return timeOf(born ? St.stx_btime : St.stx_ctime);
}

// Only the entries below each folder are counted, not the folder itself. Cancel is checked before
// each entry, so a cancelled walk returns partial totals.
TKVTreeTotals KVMeasureFolders(const QStringList &Folders, const std::atomic_bool &Cancel)
{
    TKVTreeTotals totals;
    for (const QString &folder : Folders) {
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && !Cancel.load()) {
            const QString path = it.next();
            struct stat st = {};
            // lstat counts a link as a file of its own size, and an entry gone since listing is
            // skipped.
            if (::lstat(KVEncodeName(path).constData(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                ++totals.Folders;
            } else {
                ++totals.Files;
                totals.Size += st.st_size;
            }
        }
    }
    return totals;
}

// For example, Set 0020 and Clear 0002 applied to 0644 give (0644|0020)&~0002 = 0664. chmod is
// called only when the bits actually change.
QStringList KVApplyPermissions(const QStringList &Paths, quint32 Set, quint32 Clear)
{
    QStringList failed;
    for (const QString &path : Paths) {
        struct stat st = {};
        const QByteArray name = KVEncodeName(path);
        // chmod follows links: a link is never changed through its target here.
        if (::lstat(name.constData(), &st) != 0 || S_ISLNK(st.st_mode)) {
            failed << path;
            continue;
        }
        const mode_t mode = ((st.st_mode & 07777) | Set) & ~Clear;
        if (mode != (st.st_mode & 07777) && ::chmod(name.constData(), mode) != 0) failed << path;
    }
    return failed;
}

// ---------------------------------------------------------------------------------------------

TKVPropertiesDialog::TKVPropertiesDialog(const QStringList &Paths, QWidget *Parent)
    : QDialog(Parent), FInfo(KVGatherProperties(Paths)), FCancel(std::make_shared<std::atomic_bool>(false))
{
    using pruvoShell::LoadText;
    setWindowTitle(
        LoadText(QStringLiteral("PROP_TITLE"), QStringLiteral("Properties of %1")).arg(FInfo.Name));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // Each value is a selectable plain-text label, so a name containing markup is shown literally.
    auto row = [&](const QString &Key, const QString &Label, const QString &Value) {
        auto *l = new QLabel(Value, this);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setTextFormat(Qt::PlainText);
        form->addRow(LoadText(Key, Label), l);
        return l;
    };
    row(QStringLiteral("PROP_NAME"), QStringLiteral("Name:"), FInfo.Name);
    row(QStringLiteral("PROP_TYPE"), QStringLiteral("Type:"), FInfo.TypeText);
    if (!FInfo.Location.isEmpty())
        row(QStringLiteral("PROP_LOCATION"), QStringLiteral("Location:"), FInfo.Location);
    if (!FInfo.LinkTarget.isEmpty())
        row(QStringLiteral("PROP_TARGET"), QStringLiteral("Link target:"), FInfo.LinkTarget);
    // A drive tells its sizes itself; walking a whole file system would take minutes.
    if (FInfo.IsMountPoint) {
        row(QStringLiteral("PROP_FILESYSTEM"), QStringLiteral("File system:"), FInfo.FileSystem);
        row(QStringLiteral("PROP_CAPACITY"), QStringLiteral("Capacity:"), KVFormatSize(FInfo.Total));
        // On a mount point the Used row takes the size label, but no measurement is started there.
        FSizeLabel = row(QStringLiteral("PROP_USED"), QStringLiteral("Used:"), KVFormatSize(FInfo.Used));
        row(QStringLiteral("PROP_FREE"), QStringLiteral("Free:"), KVFormatSize(FInfo.Free));
    } else {
        FSizeLabel = row(QStringLiteral("PROP_SIZE"), QStringLiteral("Size:"), KVFormatSize(FInfo.Size));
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

    auto *grid = new QGridLayout;
    const QString columns[3] = {LoadText(QStringLiteral("PROP_READ"), QStringLiteral("Read")),
                                LoadText(QStringLiteral("PROP_WRITE"), QStringLiteral("Write")),
                                LoadText(QStringLiteral("PROP_EXECUTE"), QStringLiteral("Execute"))};
    const QString rows[3] = {LoadText(QStringLiteral("PROP_USER"), QStringLiteral("Owner")),
                             LoadText(QStringLiteral("PROP_GROUPS"), QStringLiteral("Group")),
                             LoadText(QStringLiteral("PROP_OTHERS"), QStringLiteral("Others"))};
    for (int c = 0; c < 3; ++c)
        grid->addWidget(new QLabel(columns[c], this), 0, c + 1);
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(new QLabel(rows[r], this), r + 1, 0);
        for (int c = 0; c < 3; ++c) {
            // Bit 0 is owner read (0400) and bit 8 is others execute (0001). Row 1, column 2 gives
            // bit 5, which is 0400>>5 = 0010, group execute.
            const int bit = r * 3 + c;
            const quint32 mask = 0400u >> bit;
            auto *box = new QCheckBox(this);
            // A bit that differs between entries starts partially checked. Apply leaves such a bit
            // alone unless the user picks a side.
            if (FInfo.MixedMode & mask) {
                box->setTristate(true);
                box->setCheckState(Qt::PartiallyChecked);
            } else {
                box->setChecked(FInfo.Mode & mask);
            }
            box->setEnabled(FInfo.CanChangeMode);
            grid->addWidget(box, r + 1, c + 1);
            FBoxes[bit] = box;
        }
    }
    form->addRow(LoadText(QStringLiteral("PROP_PERMISSIONS"), QStringLiteral("Permissions:")), grid);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Only folders that are not drive roots get walked, since walking a drive root would walk its
    // whole file system.
    if (FInfo.FolderCount > 0 && !FInfo.IsMountPoint) measureFolders();
}

TKVPropertiesDialog::~TKVPropertiesDialog()
{
    // Setting the flag makes a running walk stop at its next entry. The worker holds its own
    // shared_ptr, so the flag outlives the dialog.
    FCancel->store(true);
}

// Folders are picked out by lstat again, because FInfo keeps only the count of folders, not which
// paths they are.
void TKVPropertiesDialog::measureFolders()
{
    QStringList folders;
    for (const QString &p : FInfo.Paths) {
        struct stat st = {};
        if (::lstat(KVEncodeName(p).constData(), &st) == 0 && S_ISDIR(st.st_mode)) folders << p;
    }
    FSizeLabel->setText(
        pruvoShell::LoadText(QStringLiteral("PROP_MEASURING"), QStringLiteral("%1, measuring…"))
            .arg(KVFormatSize(FInfo.Size)));
    // The watcher is the dialog's child and dies with it, so its finished handler never runs on a
    // destroyed dialog.
    auto *watcher = new QFutureWatcher<TKVTreeTotals>(this);
    connect(watcher, &QFutureWatcher<TKVTreeTotals>::finished, this, [this, watcher] {
        // FInfo.Size covers only the chosen files, and t.Size adds what lies inside the chosen
        // folders.
        const TKVTreeTotals t = watcher->result();
        // What lies inside the chosen folders; the chosen entries themselves are the Name row's.
        showTotals(KVFormatSize(FInfo.Size + t.Size) + u'\n' +
                   pruvoShell::LoadText(QStringLiteral("PROP_CONTAINS"),
                                        QStringLiteral("Contains %1 files, %2 folders"))
                       .arg(t.Files)
                       .arg(t.Folders));
    });
    // The worker holds its own copies, so the dialog may close while it runs.
    const std::shared_ptr<std::atomic_bool> cancel = FCancel;
    watcher->setFuture(QtConcurrent::run([folders, cancel] { return KVMeasureFolders(folders, *cancel); }));
}

void TKVPropertiesDialog::showTotals(const QString &Text)
{
    // The longer text makes the window grow. Grown while the window manager is still placing it,
    // the window lands in the screen's corner, so the text waits until the window is on the screen.
    QWindow *window = windowHandle();
    // A hidden dialog, or one already exposed, gets the text at once. Only a shown window that is
    // not yet exposed waits.
    if (isVisible() && window && !window->isExposed()) {
        // Only the latest text is kept.
        FPendingTotals = Text;
        window->installEventFilter(this);
        return;
    }
    FSizeLabel->setText(Text);
}

bool TKVPropertiesDialog::eventFilter(QObject *Watched, QEvent *Event)
{
    // The filter is removed at the first expose. The label is set through a queued call so it
    // changes only after that expose has been handled.
    if (Watched == windowHandle() && Event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        Watched->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { FSizeLabel->setText(FPendingTotals); }, Qt::QueuedConnection);
    }
    return QDialog::eventFilter(Watched, Event);
}

bool TKVPropertiesDialog::Apply()
{
    // A link among the entries, or an entry that failed to stat, means nothing is applied, and the
    // call succeeds.
    if (!FInfo.CanChangeMode) return true;
    quint32 set = 0, clear = 0;
    for (int bit = 0; bit < 9; ++bit) {
        const quint32 mask = 0400u >> bit;
        const Qt::CheckState state = FBoxes[bit]->checkState();
        const bool wasMixed = FInfo.MixedMode & mask;
        // A checked box sets a bit only if it was mixed or off, and an unchecked box clears it
        // only if it was mixed or on. With 0644 shared, checking owner execute gives set 0100.
        if (state == Qt::Checked && (wasMixed || !(FInfo.Mode & mask)))
            set |= mask;
        else if (state == Qt::Unchecked && (wasMixed || (FInfo.Mode & mask)))
            clear |= mask;
    }
    // No change made means no chmod calls at all.
    if (!set && !clear) return true;
    const QStringList failed = KVApplyPermissions(FInfo.Paths, set, clear);
    if (failed.isEmpty()) return true;
    const QString text =
        pruvoShell::LoadText(QStringLiteral("PROP_CHMOD_FAILED"),
                             QStringLiteral("The permissions of these entries could not be changed:\n%1"))
            .arg(failed.join(u'\n'));
    // OnError lets the owner take the message. Otherwise a warning box is shown over this dialog.
    if (OnError)
        OnError(text);
    else
        pruvoShell::KVWarn(this, windowTitle(), text);
    return false;
}

void TKVPropertiesDialog::accept()
{
    // The dialog closes even when Apply failed, since the failure has already been reported.
    Apply();
    QDialog::accept();
}

TKVPropertiesDialog *KVShowPropertiesDialog(QWidget *Owner, const QStringList &Paths)
{
    QStringList present;
    // Entries that no longer exist are dropped before the dialog gathers anything.
    for (const QString &p : Paths)
        if (statOf(p).Ok) present << p;
    if (present.isEmpty()) return nullptr;
    auto *dialog = new TKVPropertiesDialog(present, Owner); // owned by Owner, and freed on close
    // The dialog deletes itself when closed, so the returned pointer is valid only until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}
