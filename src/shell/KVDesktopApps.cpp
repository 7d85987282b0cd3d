#include "shell/KVDesktopApps.h"

#include "shell/KVDropSource.h"
#include "shell/KVFileTypes.h"
#include "shell/KVTextHook.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTextStream>

namespace {
using TIniGroups = QHash<QString, QHash<QString, QString>>;

// The key=value groups of a desktop entry or mimeapps.list file; the first of a repeated key holds.
// Only a regular file within the size limit is read: a pipe or a device in its place would stall
// the window that looks an application up, and an endless file would fill its memory.
TIniGroups readIni(const QString &FileName)
{
    TIniGroups groups;
    QByteArray bytes;
    if (!KVReadRegularFile(FileName, bytes, nullptr, KVMaxAssociationFileSize)) return groups;
    QString group;
    QTextStream in(bytes);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || group.isEmpty()) continue;
        const QString key = line.left(eq).trimmed();
        auto &values = groups[group];
        if (!values.contains(key)) values.insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

// The escapes of a desktop-entry string value.
QString unescapeValue(const QString &Value)
{
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != u'\\' || i + 1 == Value.size()) {
            out += c;
            continue;
        }
        const QChar n = Value[++i];
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default:
            out += c;
            out += n;
            break;
        }
    }
    return out;
}

QStringList splitList(const QString &Value)
{
    QStringList items = Value.split(u';', Qt::SkipEmptyParts);
    for (QString &i : items)
        i = i.trimmed();
    items.removeAll(QString());
    return items;
}

QString localised(const QHash<QString, QString> &Values, const QString &Key)
{
    const QString locale = QLocale().name(); // such as de_DE
    const QString lang = locale.section(u'_', 0, 0);
    for (const QString &tag : {locale, lang}) {
        const auto it = Values.constFind(Key + u'[' + tag + u']');
        if (it != Values.constEnd()) return unescapeValue(it.value());
    }
    return unescapeValue(Values.value(Key));
}

bool programFound(const QString &Program)
{
    if (Program.isEmpty()) return false;
    if (Program.startsWith(u'/')) {
        const QFileInfo info(Program);
        return info.isFile() && info.isExecutable();
    }
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

QStringList applicationDirs(const TKVXdgDirs &Dirs)
{
    QStringList result;
    for (const QString &d : QStringList{Dirs.DataHome} + Dirs.DataDirs)
        if (!d.isEmpty()) result << d + QStringLiteral("/applications");
    return result;
}

// Every desktop entry by id; an id found in a more important folder hides the later ones.
struct TEntryIndex
{
    QHash<QString, TKVDesktopEntry> ById;
    QStringList Order; // ids by folder, then by name
};

TEntryIndex indexEntries(const TKVXdgDirs &Dirs)
{
    TEntryIndex index;
    for (const QString &appDir : applicationDirs(Dirs)) {
        QStringList found;
        QDirIterator it(appDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString fileName = it.next();
            // The id of applications/vendor/app.desktop is vendor-app.desktop.
            const QString id = QDir(appDir).relativeFilePath(fileName).replace(u'/', u'-');
            if (index.ById.contains(id)) continue;
            TKVDesktopEntry entry;
            if (!KVReadDesktopEntry(fileName, entry)) continue;
            entry.Id = id;
            index.ById.insert(id, entry);
            found << id;
        }
        found.sort();
        index.Order << found;
    }
    return index;
}

QStringList mimeAppsLists(const TKVXdgDirs &Dirs)
{
    QStringList lists;
    auto add = [&](const QString &Folder) {
        if (Folder.isEmpty()) return;
        for (const QString &desktop : Dirs.Desktops)
            lists << Folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        lists << Folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString &d : QStringList{Dirs.ConfigHome} + Dirs.ConfigDirs)
        add(d);
    for (const QString &d : applicationDirs(Dirs))
        add(d);
    return lists;
}

QStringList appIdsFor(const QString &MimeType, const TKVXdgDirs &Dirs, const TEntryIndex &Index)
{
    auto usable = [&Index](const QString &Id) {
        const auto it = Index.ById.constFind(Id);
        return it != Index.ById.constEnd() && it->IsUsable();
    };
    QString defaultId;
    QStringList added;
    QSet<QString> removed;
    for (const QString &list : mimeAppsLists(Dirs)) {
        const TIniGroups groups = readIni(list);
        if (groups.isEmpty()) continue;
        if (defaultId.isEmpty())
            for (const QString &id :
                 splitList(groups.value(QStringLiteral("Default Applications")).value(MimeType)))
                if (!removed.contains(id) && usable(id)) {
                    defaultId = id;
                    break;
                }
        // A removal hides the associations of its own file, of the less important files and of the
        // entries themselves.
        for (const QString &id :
             splitList(groups.value(QStringLiteral("Removed Associations")).value(MimeType)))
            removed.insert(id);
        for (const QString &id :
             splitList(groups.value(QStringLiteral("Added Associations")).value(MimeType)))
            if (!removed.contains(id) && !added.contains(id) && usable(id)) added << id;
    }
    QStringList result;
    if (!defaultId.isEmpty()) result << defaultId;
    for (const QString &id : added)
        if (!result.contains(id)) result << id;
    for (const QString &id : Index.Order) {
        const TKVDesktopEntry &entry = Index.ById[id];
        if (entry.MimeTypes.contains(MimeType) && !removed.contains(id) && !result.contains(id) &&
            entry.IsUsable())
            result << id;
    }
    return result;
}

QStringList typeAndAncestors(const QString &MimeType)
{
    QStringList types{MimeType};
    const QMimeType type = QMimeDatabase().mimeTypeForName(MimeType);
    if (type.isValid()) {
        if (type.name() != MimeType) types << type.name(); // an alias names its real type
        for (const QString &a : type.allAncestors())
            if (!types.contains(a)) types << a;
    }
    return types;
}

QList<TKVDesktopEntry> entriesFor(const QStringList &Types, const TKVXdgDirs &Dirs, const TEntryIndex &Index)
{
    QStringList ids;
    for (const QString &t : Types)
        for (const QString &id : appIdsFor(t, Dirs, Index))
            if (!ids.contains(id)) ids << id;
    QList<TKVDesktopEntry> entries;
    for (const QString &id : ids)
        entries << Index.ById.value(id);
    return entries;
}
} // namespace

TKVXdgDirs TKVXdgDirs::FromEnvironment()
{
    auto env = [](const char *Name) { return QString::fromLocal8Bit(qgetenv(Name)); };
    auto list = [&env](const char *Name, const QString &Fallback) {
        const QString v = env(Name);
        return (v.isEmpty() ? Fallback : v).split(u':', Qt::SkipEmptyParts);
    };
    const QString home = QDir::homePath();
    TKVXdgDirs dirs;
    dirs.ConfigHome =
        env("XDG_CONFIG_HOME").isEmpty() ? home + QStringLiteral("/.config") : env("XDG_CONFIG_HOME");
    dirs.ConfigDirs = list("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    dirs.DataHome =
        env("XDG_DATA_HOME").isEmpty() ? home + QStringLiteral("/.local/share") : env("XDG_DATA_HOME");
    dirs.DataDirs = list("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &d : env("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        dirs.Desktops << d.toLower();
    return dirs;
}

bool TKVDesktopEntry::IsUsable() const
{
    QStringList args;
    if (Hidden || !KVSplitExec(Exec, args) || args.isEmpty() || !programFound(args.first())) return false;
    return TryExec.isEmpty() || programFound(TryExec);
}

bool KVReadDesktopEntry(const QString &FileName, TKVDesktopEntry &Entry)
{
    const TIniGroups groups = readIni(FileName);
    const auto it = groups.constFind(QStringLiteral("Desktop Entry"));
    if (it == groups.constEnd()) return false;
    const auto &v = it.value();
    if (v.value(QStringLiteral("Type")) != QLatin1String("Application")) return false;
    Entry = {};
    Entry.FileName = FileName;
    Entry.Id = QFileInfo(FileName).fileName();
    Entry.Name = localised(v, QStringLiteral("Name"));
    Entry.Exec = unescapeValue(v.value(QStringLiteral("Exec")));
    Entry.TryExec = unescapeValue(v.value(QStringLiteral("TryExec")));
    Entry.Path = unescapeValue(v.value(QStringLiteral("Path")));
    Entry.Icon = unescapeValue(v.value(QStringLiteral("Icon")));
    Entry.MimeTypes = splitList(v.value(QStringLiteral("MimeType")));
    Entry.Terminal = v.value(QStringLiteral("Terminal")) == QLatin1String("true");
    Entry.Hidden = v.value(QStringLiteral("Hidden")) == QLatin1String("true");
    return true;
}

namespace {
// Splits an Exec value; Quoted (optional) gets, per argument, whether any of it was quoted.
bool splitExec(const QString &Exec, QStringList &Args, QList<bool> *Quoted)
{
    Args.clear();
    if (Quoted) Quoted->clear();
    QString arg;
    bool inArg = false, quoted = false, anyQuoted = false;
    auto finish = [&] {
        Args << arg;
        if (Quoted) Quoted->append(anyQuoted);
        arg.clear();
        inArg = anyQuoted = false;
    };
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < Exec.size() && QStringView(u"\"`$\\").contains(Exec[i + 1])) {
                arg += Exec[++i];
            } else {
                arg += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inArg) finish();
        } else if (c == u'"') {
            quoted = inArg = anyQuoted = true;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (quoted) return false;
    if (inArg) finish();
    return true;
}

// A field code stands only as a whole unquoted argument: inside a larger or a quoted one the
// desktop-entry rules leave its meaning open, and a file name pasted into such an argument (a
// shell's "-c" text) could be run as a command. "%%" is a plain percent sign anywhere.
bool fieldCodesAreWhole(const QStringList &Args, const QList<bool> &Quoted)
{
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QString &a = Args[i];
        const bool whole = !Quoted[i] && a.size() == 2 && a[0] == u'%' && a[1] != u'%';
        if (whole) continue;
        for (qsizetype j = 0; j + 1 < a.size(); ++j) {
            if (a[j] != u'%') continue;
            if (a[j + 1] != u'%') return false;
            ++j;
        }
    }
    return true;
}

// True when the argument holds one of the file codes %f %F %u %U; "%%" is a percent sign, so the
// "f" of "%%f" is a plain letter.
bool hasFileCode(const QString &Arg)
{
    for (qsizetype i = 0; i + 1 < Arg.size(); ++i) {
        if (Arg[i] != u'%') continue;
        if (QStringView(u"fFuU").contains(Arg[i + 1])) return true;
        ++i;
    }
    return false;
}
} // namespace

bool KVSplitExec(const QString &Exec, QStringList &Args)
{
    return splitExec(Exec, Args, nullptr);
}

QList<QStringList> KVExpandExec(const TKVDesktopEntry &Entry, const QStringList &Files)
{
    QStringList execArgs;
    QList<bool> quoted;
    if (!splitExec(Entry.Exec, execArgs, &quoted) || execArgs.isEmpty() ||
        !fieldCodesAreWhole(execArgs, quoted))
        return {};
    bool takesList = false, takesOne = false;
    for (const QString &a : execArgs) {
        if (a == QLatin1String("%F") || a == QLatin1String("%U"))
            takesList = true;
        else if (hasFileCode(a))
            takesOne = true; // a list code inside a longer argument can carry one file only
    }
    auto url = [](const QString &f) { return QString::fromLatin1(KVEncodeFileUrl(f)); };

    // Fills one command line for Batch (all files, one file, or none).
    auto expand = [&](const QStringList &Batch) {
        QStringList out;
        for (const QString &a : execArgs) {
            if (a == QLatin1String("%F")) {
                out << Batch;
                continue;
            }
            if (a == QLatin1String("%U")) {
                for (const QString &f : Batch)
                    out << url(f);
                continue;
            }
            if (a == QLatin1String("%i")) {
                if (!Entry.Icon.isEmpty()) out << QStringLiteral("--icon") << Entry.Icon;
                continue;
            }
            QString filled;
            bool hadCode = false, fileCodeWithoutFile = false;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i] != u'%' || i + 1 == a.size()) {
                    filled += a[i];
                    continue;
                }
                hadCode = true;
                switch (a[++i].unicode()) {
                case '%':
                    filled += u'%';
                    break;
                case 'f':
                case 'F':
                    if (Batch.isEmpty())
                        fileCodeWithoutFile = true;
                    else
                        filled += Batch.first();
                    break;
                case 'u':
                case 'U':
                    if (Batch.isEmpty())
                        fileCodeWithoutFile = true;
                    else
                        filled += url(Batch.first());
                    break;
                case 'c':
                    filled += Entry.Name;
                    break;
                case 'k':
                    filled += Entry.FileName;
                    break;
                case 'i':
                    filled += Entry.Icon;
                    break;
                default:
                    break; // deprecated and unknown codes are dropped
                }
            }
            if (fileCodeWithoutFile || (hadCode && filled.isEmpty())) continue;
            out << filled;
        }
        if (!takesList && !takesOne && !Batch.isEmpty())
            out << Batch; // an entry that names no file code still gets its file
        return out;
    };

    QList<QStringList> lines;
    if (takesList || Files.isEmpty())
        lines << expand(Files);
    else
        for (const QString &f : Files)
            lines << expand({f});
    return lines;
}

QList<TKVDesktopEntry> KVApplicationsForMimeType(const QString &MimeType, const TKVXdgDirs &Dirs)
{
    const TEntryIndex index = indexEntries(Dirs);
    return entriesFor(typeAndAncestors(MimeType), Dirs, index);
}

QList<TKVDesktopEntry> KVApplicationsForFiles(const QStringList &Files, const TKVXdgDirs &Dirs)
{
    if (Files.isEmpty()) return {};
    QMimeDatabase db;
    QStringList types;
    for (const QString &f : Files) {
        const QString t = db.mimeTypeForFile(f).name();
        if (!types.contains(t)) types << t;
    }
    const TEntryIndex index = indexEntries(Dirs);
    QList<TKVDesktopEntry> common = entriesFor(typeAndAncestors(types.first()), Dirs, index);
    for (qsizetype i = 1; i < types.size() && !common.isEmpty(); ++i) {
        QSet<QString> ids;
        for (const TKVDesktopEntry &e : entriesFor(typeAndAncestors(types[i]), Dirs, index))
            ids.insert(e.Id);
        common.removeIf([&ids](const TKVDesktopEntry &e) { return !ids.contains(e.Id); });
    }
    return common;
}

bool KVLaunchDesktopEntry(const TKVDesktopEntry &Entry, const QStringList &Files)
{
    const QList<QStringList> lines = KVExpandExec(Entry, Files);
    if (lines.isEmpty()) return false;
    QString folder = Entry.Path;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = Files.isEmpty() ? QDir::homePath() : QFileInfo(Files.first()).absolutePath();
    // An entry that needs a terminal is not started without one: it would run unseen.
    const QString terminal =
        Entry.Terminal ? QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator")) : QString();
    if (Entry.Terminal && terminal.isEmpty()) return false;
    bool allStarted = true;
    for (QStringList args : lines) {
        // Debian's terminal alternative takes the command and its arguments after -e.
        if (Entry.Terminal) args = QStringList{terminal, QStringLiteral("-e")} + args;
        QString program = args.takeFirst();
        if (!program.startsWith(u'/')) program = QStandardPaths::findExecutable(program);
        if (program.isEmpty() || !QProcess::startDetached(program, args, folder)) allStarted = false;
    }
    return allStarted;
}

bool KVOpenDocument(const QString &File, const TKVXdgDirs &Dirs)
{
    for (const TKVDesktopEntry &app : KVApplicationsForFiles({File}, Dirs))
        if (KVLaunchDesktopEntry(app, {File})) return true;
    return false;
}

QString KVNoApplicationText(const QString &Names)
{
    return pruvoShell::LoadText(QStringLiteral("MSG_TEXTVIEW_NOAPP"),
                                QStringLiteral("No application could be started to open %s."))
        .replace(QStringLiteral("%s"), Names);
}
