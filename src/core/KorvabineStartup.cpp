/*
 * Sets up the folders and paths the program starts from, and runs its entry. KVDataDir and
 * KVChooseUserDir look for existing folders before they create any, and CopyDefaultSettingFiles
 * then fills a user folder without overwriting anything. GetTempDirForProgram tries a runtime
 * folder and then a cache folder, each through the descriptor checks in KVMakePrivateFolder. A
 * special folder comes from the user's override, with macros expanded, before the desktop's own
 * location. KVRunProgram orders the application setup, the main window, the toast window and the
 * message loop.
 */
#include "core/KorvabineStartup.h"

#include "core/formMessage.h"
#include "shell/KVBoxFit.h"
#include "shell/KVDriveList.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void EnableDEP() {}

void CopyDefaultSettingFiles(const QString &Source, const QString &Destination)
{
    static const char *const kNames[] = {"korvabine.col", "korvabine.ini", "toolbar.xml", "treeexcludes.ini"};
    const QDir from(Source);
    const QDir to(Destination);
    for (const char *name : kNames) {
        const QString target = to.filePath(QLatin1String(name));
        // Any entry of that name, a dangling link too, is the user's and stays untouched.
        if (pruvoShell::FileExists(target)) continue;
        // Only a regular file of a sensible size is copied; a pipe or a device in the data folder
        // must not hang start-up.
        QByteArray bytes;
        // The size limit passed here is 64 << 20 = 67108864 bytes. When the read does not succeed,
        // that name is skipped.
        if (!KVReadRegularFile(from.filePath(QLatin1String(name)), bytes, nullptr, qint64(64) << 20))
            continue;
        QFile file(target);
        // NewOnly fails if the target appeared after the existence check, so a file made in the
        // meantime is never overwritten.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) continue;
        // A short write or a failed flush removes the partial file, so the next start finds no
        // entry and copies again.
        if (file.write(bytes) != bytes.size() || !file.flush()) file.remove();
    }
}

namespace Korvabine {
namespace {
// Stores Text in Why only when the caller asked for a reason, and returns false, so a failure can
// be recorded and returned in one expression.
bool fail(QString *Why, const QString &Text)
{
    if (Why) *Why = Text;
    return false;
}

// Folders a packaged program lives in; it never writes beside itself there.
bool isSystemFolder(const QString &Dir)
{
    static const char *const kPrefixes[] = {"/usr",   "/opt",  "/bin", "/sbin",     "/lib",
                                            "/lib64", "/snap", "/app", "/nix/store"};
    for (const char *prefix : kPrefixes) {
        const QString p = QLatin1String(prefix);
        // Matching the prefix followed by "/" keeps "/usr" from matching "/usrlocal" while still
        // catching "/usr/bin".
        if (Dir == p || Dir.startsWith(p + u'/')) return true;
    }
    // Any other folder counts as a system folder when the process may not write to it, so no
    // "userdata" is tried there.
    return ::access(QFile::encodeName(Dir).constData(), W_OK) != 0;
}

bool makeFolder(const QString &Path)
{
    // The isDir check confirms that a folder, and not some other entry, stands at Path.
    return QDir().mkpath(Path) && QFileInfo(Path).isDir();
}
} // namespace

QString KVProgramDir()
{
    // Without an application object, the folder comes from the target of /proc/self/exe, which is
    // the running executable on Linux.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QString KVDataDir()
{
    const QString program = KVProgramDir();
    const QDir beside(program);
    // A "default" or "lang" folder beside the program marks a self-contained layout. Otherwise
    // ../share/korvabine is used when it exists; for example, /usr/bin gives /usr/share/korvabine.
    if (beside.exists(QStringLiteral("default")) || beside.exists(QStringLiteral("lang"))) return program;
    const QString shared = QDir::cleanPath(program + QStringLiteral("/../share/korvabine"));
    return QFileInfo(shared).isDir() ? shared : program;
}

TKVUserDir KVChooseUserDir(const QString &UserDirArgument, const QString &ProgramDir,
                           const QString &ConfigHome)
{
    TKVUserDir r;
    if (!UserDirArgument.isEmpty()) {
        // A relative argument is resolved against the program folder. A folder named this way is
        // never created, and a missing one ends the choice with an error instead of falling back.
        const QString path = QDir::cleanPath(KVAbsolutePath(ProgramDir, UserDirArgument));
        if (QFileInfo(path).isDir())
            r.Path = path;
        else
            r.Error = QStringLiteral("The user data folder does not exist: %1").arg(path);
        return r;
    }
    const QString beside = QDir(ProgramDir).filePath(QStringLiteral("userdata"));
    const QString config = QDir(ConfigHome).filePath(QStringLiteral("korvabine"));
    // Existing folders win over creating one. CopyDefaults is set only for a folder beside the
    // program or a freshly made one; an existing configuration folder is taken as already set up.
    if (QFileInfo(beside).isDir()) {
        r.Path = beside;
        r.CopyDefaults = true;
    } else if (QFileInfo(config).isDir()) {
        r.Path = config;
    } else if (!isSystemFolder(ProgramDir) && QDir().mkdir(beside)) {
        r.Path = beside;
        r.CopyDefaults = true;
    } else if (makeFolder(config)) {
        r.Path = config;
        r.CopyDefaults = true;
    } else {
        r.Error = QStringLiteral("No user data folder can be created: %1").arg(config);
    }
    return r;
}

TKVUserDir KVChooseUserDir(const QString &UserDirArgument)
{
    return KVChooseUserDir(UserDirArgument, KVProgramDir(),
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool KVMakePrivateFolder(const QString &Path, QString *Why)
{
    const QByteArray path = QFile::encodeName(Path);
    // EEXIST is accepted so that an existing entry is checked rather than refused; the checks
    // below decide whether it may be used.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return fail(Why, QString::fromLocal8Bit(std::strerror(errno)));
    // Checked through one descriptor opened without following a link, so nothing can be swapped
    // in between the checks.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(Why, errno == ELOOP || errno == ENOTDIR ? QStringLiteral("not a real folder")
                                                            : QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && st.st_uid != ::geteuid()) ok = fail(Why, QStringLiteral("the folder belongs to another user"));
    // Our own folder left open to others is closed again.
    if (ok && (st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        ok = fail(Why, QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return ok;
}

QString GetTempDirForProgram()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative XDG_RUNTIME_DIR is ignored, since the XDG base directory specification requires
    // absolute paths.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        const QString path = QDir(runtime).filePath(QStringLiteral("korvabine"));
        if (KVMakePrivateFolder(path)) return path;
    }
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString parent = QDir(cache).filePath(QStringLiteral("korvabine"));
    // The parent may hold other files, so only the "tmp" folder inside it is made private.
    QDir().mkpath(parent);
    const QString path = QDir(parent).filePath(QStringLiteral("tmp"));
    return KVMakePrivateFolder(path) ? path : QString();
}

QString KVSpecialFolderSettingKey(TKVSpecialFolder Folder)
{
    switch (Folder) {
    case sfDocuments:
        return QStringLiteral("path_documents");
    case sfPictures:
        return QStringLiteral("path_pictures");
    case sfMusic:
        return QStringLiteral("path_musics");
    case sfVideos:
        return QStringLiteral("path_videos");
    case sfDownloads:
        return QStringLiteral("path_downloads");
    default:
        return QString();
    }
}

QString KVGetSpecialFolderPath(TKVSpecialFolder Folder)
{
    // The desktop never uses the override. The other folders use it only when it is non-empty
    // after macro expansion and an entry exists at that path.
    if (Folder != sfDesktop && KVSpecialFolderSetting) {
        const QString candidate = ReplaceMacroStr(KVSpecialFolderSetting(Folder));
        if (!candidate.isEmpty() && pruvoShell::FileExists(candidate)) return candidate;
    }
    QStandardPaths::StandardLocation location;
    switch (Folder) {
    case sfDesktop:
        location = QStandardPaths::DesktopLocation;
        break;
    case sfDocuments:
        location = QStandardPaths::DocumentsLocation;
        break;
    case sfPictures:
        location = QStandardPaths::PicturesLocation;
        break;
    case sfMusic:
        location = QStandardPaths::MusicLocation;
        break;
    case sfVideos:
        location = QStandardPaths::MoviesLocation;
        break;
    case sfDownloads:
        location = QStandardPaths::DownloadLocation;
        break;
    default:
        return QString();
    }
    const QString path = QStandardPaths::writableLocation(location);
    // The desktop names a default even where the folder was never made; that is no folder to go to.
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

QString ReplaceMacroStr(const QString &Text, const QString &ProgramDir, const QString &Root)
{
    QString r = Text;
    // This is a plain, case-sensitive replacement of every occurrence of each macro.
    r.replace(QStringLiteral("$(PROGRAMDIR)"), ProgramDir);
    r.replace(QStringLiteral("$(PROGRAMDRIVE)"), Root);
    return r;
}

QString ReplaceMacroStr(const QString &Text)
{
    // A text without "$(PROGRAM" is returned as it is, which spares the lookups of the program
    // folder and its mount.
    if (!Text.contains(QLatin1String("$(PROGRAM"))) return Text;
    const QString program = KVProgramDir();
    QString root = pruvoShell::RootPath(program);
    // The trailing "/" lets "$(PROGRAMDRIVE)tools" form a path; a root that already ends in "/",
    // such as "/", is left as it is.
    if (!root.endsWith(u'/')) root += u'/';
    return ReplaceMacroStr(Text, program, root);
}

void KVInitApplication(QApplication &App)
{
    App.setApplicationName(QStringLiteral("korvabine"));
    // Windows wanted its own dialog font set here; on the desktop every form keeps the user's font.
}

std::unique_ptr<TfMessage> KVCreateMessageWindow()
{
    auto window = std::make_unique<TfMessage>();
    // The global fMessage points at the window, while the returned pointer owns it.
    fMessage = window.get();
    return window;
}

int KVRunProgram(QApplication &App, const std::function<bool()> &CreateMain)
{
    std::unique_ptr<TfMessage> message;
    auto showError = [](const QString &Text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("korvabine"), Text, QMessageBox::Ok);
        box.setObjectName(QStringLiteral("StartupError"));
        pruvoShell::KVFitMessageBox(box);
        box.exec();
    };
    try {
        KVInitApplication(App);
        // A null CreateMain counts as not aborted, so the message loop still runs.
        const bool aborted = CreateMain && CreateMain();
        // The toast window is made after the main window, and also when start-up was aborted.
        message = KVCreateMessageWindow();
        if (!aborted) App.exec();
    } catch (const std::exception &e) {
        // An exception ends the run with an error box; one not derived from std::exception shows
        // an empty text. 0 is returned either way.
        showError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        showError(QString());
    }
    return 0;
}
} // namespace Korvabine
