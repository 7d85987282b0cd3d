/*
 * Works out how the app starts a text viewer or editor, finds an archive entry's place under a
 * scratch folder, builds clipboard text from paths, creates links to files, and builds a
 * file-information web address. The text view works in two steps: KVTextViewLaunch decides on a
 * program or the desktop's default opener, and KVStartTextView carries that out. The other
 * functions stand alone.
 */
#include "tools/filecmds/KVFileCommandRules.h"

#include "archive/KVArcPathCheck.h"
#include "core/KorvabineStartup.h"
#include "shell/KVDesktopApps.h"
#include "shell/KVDropSource.h"
#include "shell/KVFileTypes.h"
#include "shell/KVShellUtils.h"
#include "shell/KVTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace Korvabine {

namespace {
// stat follows links, so a link to a regular file counts; a relative path never does.
bool isProgramFile(const QString &Path)
{
    struct stat st;
    return KVIsAbsolutePath(Path) && ::stat(KVEncodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

// Tries the setting, after macro replacement, as a whole program path first. Next, for Edit only,
// it tries VISUAL and then EDITOR when the setting is empty. Otherwise the line is split into
// words. For example, "editor --wait" gives Program "editor" and Arguments "--wait" followed by
// File.
TKVTextViewLaunch KVTextViewLaunch(bool Edit, const QString &Setting, const QString &File,
                                   const std::function<QString(const char *Name)> &Env)
{
    TKVTextViewLaunch launch;
    launch.File = File;
    // Without a file, nothing is chosen: only File is set.
    if (File.isEmpty()) return launch;
    const auto env = [&Env](const char *Name) {
        return (Env ? Env(Name) : qEnvironmentVariable(Name)).trimmed();
    };
    QString line = ReplaceMacroStr(Setting).trimmed();
    // This check comes before splitting, so a program path with spaces is not cut into words.
    if (!line.isEmpty() && isProgramFile(line)) {
        launch.Kind = TKVTextViewLaunch::tlProgram;
        launch.Program = line;
        launch.Arguments << File;
        return launch;
    }
    if (line.isEmpty() && Edit) line = env("VISUAL");
    if (line.isEmpty() && Edit) line = env("EDITOR");
    QStringList words = QProcess::splitCommand(line);
    // An empty line, or one that splits into a single empty word, leaves the file to the desktop's
    // default application.
    if (words.isEmpty() || words.first().isEmpty()) {
        launch.Kind = TKVTextViewLaunch::tlDesktop;
        return launch;
    }
    launch.Kind = TKVTextViewLaunch::tlProgram;
    launch.Program = words.takeFirst();
    launch.Arguments = words << File;
    return launch;
}

// A program is started with no working folder given; a desktop launch opens the file itself; any
// other kind fails.
bool KVStartTextView(const TKVTextViewLaunch &Launch)
{
    switch (Launch.Kind) {
    case TKVTextViewLaunch::tlProgram:
        return pruvoShell::ExecuteFile(Launch.Program, Launch.Arguments, QString(), false);
    case TKVTextViewLaunch::tlDesktop:
        return KVOpenDocument(Launch.File);
    default:
        return false;
    }
}

// Empty when the entry path has no safe relative form, when the scratch folder does not exist
// (canonicalFilePath gives empty), or when the joined path would resolve outside it.
QString KVScratchPathOf(const QString &Scratch, const QString &EntryPath)
{
    const QString relative = KVArcPath::SafeRelativePath(EntryPath);
    const QString root = Scratch.isEmpty() ? QString() : QFileInfo(Scratch).canonicalFilePath();
    if (relative.isEmpty() || root.isEmpty()) return QString();
    const QString path = root + QLatin1Char('/') + relative;
    return KVArcPath::ResolvesInside(root, path) ? path : QString();
}

// Takes the whole path, or for ptFileName the text after the last slash, or for ptFolder the
// parent. For example, "/home/a/b.txt" gives "b.txt" or "/home/a", "/b" gives the folder "/", and
// a path without a slash gives an empty folder. Shift doubles every backslash.
QString KVPathsClipboardText(const QStringList &Paths, int Kind, bool Shift)
{
    QStringList lines;
    for (const QString &path : Paths) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        QString line = path;
        if (Kind == ptFileName)
            line = path.mid(slash + 1);
        else if (Kind == ptFolder)
            line = slash == 0 ? QStringLiteral("/") : slash < 0 ? QString() : path.left(slash);
        if (Shift) line.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        lines << line;
    }
    QString text = lines.join(QLatin1Char('\n'));
    // Line breaks at the end are dropped, so an empty last entry leaves no blank line.
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}

quint32 KVCreateDesktopLink(const QString &Target, const QString &Folder, QString *LinkPath)
{
    if (Target.isEmpty() || Folder.isEmpty()) return KVError::InvalidParameter;
    const QString target = pruvoShell::CleanAbsolutePath(KVAbsolutePath(Folder, Target));
    const QString fileName = QFileInfo(target).fileName();
    if (fileName.isEmpty()) return KVError::InvalidName;
    QString base, ext;
    pruvoShell::ParseFileName(fileName, base, ext);
    const QByteArray targetBytes = KVEncodeName(target);
    // Tries the plain name, then "base (2).ext" up to "base (99).ext"; for example, "notes.txt"
    // then "notes (2).txt".
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? fileName
                                    : QStringLiteral("%1 (%2)").arg(base).arg(n) +
                                          (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
        const QString link = KVJoinPath(Folder, name);
        const QByteArray linkBytes = KVEncodeName(link);
        // symlink() never replaces what is there.
        if (::symlink(targetBytes.constData(), linkBytes.constData()) == 0) {
            if (LinkPath) *LinkPath = link;
            return KVError::Success;
        }
        if (errno != EEXIST) return KVErrnoToError(errno);
        char buffer[4096];
        // readlink does not end the text with a zero byte, so only size bytes are compared. A name
        // that already links to the same target is reused as a success.
        const ssize_t size = ::readlink(linkBytes.constData(), buffer, sizeof(buffer));
        if (size >= 0 && QByteArray(buffer, size) == targetBytes) {
            if (LinkPath) *LinkPath = link;
            return KVError::Success;
        }
    }
    // Reached when all 99 names are taken by something else.
    return KVError::AlreadyExists;
}

bool KVIsWebPage(const QString &Address)
{
    const QUrl url(Address, QUrl::StrictMode);
    // The text must parse strictly and be an https address with a host.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QUrl KVFileInfoUrl(const QString &Page, const QString &FileName)
{
    const qsizetype dot = pruvoShell::ExtensionDotOf(FileName);
    const QString address = Page.trimmed();
    // Needs an extension. Query and fragment are dropped from the page, a trailing slash is
    // ensured, and the percent-encoded extension is added as the "ext" query.
    if (dot < 0 || !KVIsWebPage(address)) return QUrl();
    QByteArray page = QUrl(address, QUrl::StrictMode).toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!page.endsWith('/')) page += '/';
    const QByteArray ext = KVEncodeName(FileName.mid(dot + 1));
    return QUrl::fromEncoded(page + "?ext=" + ext.toPercentEncoding(), QUrl::StrictMode);
}

} // namespace Korvabine
