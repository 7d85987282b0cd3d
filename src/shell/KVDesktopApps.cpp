#include "shell/KVDesktopApps.h"

#include "shell/KVDropSource.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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
TIniGroups readIni(const QString &FileName)
{
    TIniGroups Groups;
    QFile File(FileName);
    if (!File.open(QIODevice::ReadOnly)) return Groups;
    QString Group;
    QTextStream In(&File);
    In.setEncoding(QStringConverter::Utf8);
    while (!In.atEnd()) {
        const QString Line = In.readLine().trimmed();
        if (Line.isEmpty() || Line.startsWith(u'#')) continue;
        if (Line.startsWith(u'[') && Line.endsWith(u']')) {
            Group = Line.mid(1, Line.size() - 2);
            continue;
        }
        const qsizetype Eq = Line.indexOf(u'=');
        if (Eq <= 0 || Group.isEmpty()) continue;
        const QString Key = Line.left(Eq).trimmed();
        auto &Values = Groups[Group];
        if (!Values.contains(Key)) Values.insert(Key, Line.mid(Eq + 1).trimmed());
    }
    return Groups;
}

// The escapes of a desktop-entry string value.
QString unescapeValue(const QString &Value)
{
    QString Out;
    Out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value[i];
        if (c != u'\\' || i + 1 == Value.size()) {
            Out += c;
            continue;
        }
        const QChar n = Value[++i];
        switch (n.unicode()) {
        case 's':
            Out += u' ';
            break;
        case 'n':
            Out += u'\n';
            break;
        case 't':
            Out += u'\t';
            break;
        case 'r':
            Out += u'\r';
            break;
        case '\\':
            Out += u'\\';
            break;
        default:
            Out += c;
            Out += n;
            break;
        }
    }
    return Out;
}

QStringList splitList(const QString &Value)
{
    QStringList Items = Value.split(u';', Qt::SkipEmptyParts);
    for (QString &i : Items)
        i = i.trimmed();
    Items.removeAll(QString());
    return Items;
}

QString localised(const QHash<QString, QString> &Values, const QString &Key)
{
    const QString Locale = QLocale().name(); // such as de_DE
    const QString Lang = Locale.section(u'_', 0, 0);
    for (const QString &Tag : {Locale, Lang}) {
        const auto It = Values.constFind(Key + u'[' + Tag + u']');
        if (It != Values.constEnd()) return unescapeValue(It.value());
    }
    return unescapeValue(Values.value(Key));
}

bool programFound(const QString &Program)
{
    if (Program.isEmpty()) return false;
    if (Program.startsWith(u'/')) {
        const QFileInfo Info(Program);
        return Info.isFile() && Info.isExecutable();
    }
    return !QStandardPaths::findExecutable(Program).isEmpty();
}

QStringList applicationDirs(const TKVXdgDirs &Dirs)
{
    QStringList Result;
    for (const QString &d : QStringList{Dirs.DataHome} + Dirs.DataDirs)
        if (!d.isEmpty()) Result << d + QStringLiteral("/applications");
    return Result;
}

// Every desktop entry by id; an id found in a more important folder hides the later ones.
struct TEntryIndex
{
    QHash<QString, TKVDesktopEntry> ById;
    QStringList Order; // ids by folder, then by name
};

TEntryIndex indexEntries(const TKVXdgDirs &Dirs)
{
    TEntryIndex Index;
    for (const QString &AppDir : applicationDirs(Dirs)) {
        QStringList Found;
        QDirIterator It(AppDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (It.hasNext()) {
            const QString FileName = It.next();
            // The id of applications/vendor/app.desktop is vendor-app.desktop.
            const QString Id = QDir(AppDir).relativeFilePath(FileName).replace(u'/', u'-');
            if (Index.ById.contains(Id)) continue;
            TKVDesktopEntry Entry;
            if (!KVReadDesktopEntry(FileName, Entry)) continue;
            Entry.Id = Id;
            Index.ById.insert(Id, Entry);
            Found << Id;
        }
        Found.sort();
        Index.Order << Found;
    }
    return Index;
}

QStringList mimeAppsLists(const TKVXdgDirs &Dirs)
{
    QStringList Lists;
    auto add = [&](const QString &Folder) {
        if (Folder.isEmpty()) return;
        for (const QString &Desktop : Dirs.Desktops)
            Lists << Folder + u'/' + Desktop + QStringLiteral("-mimeapps.list");
        Lists << Folder + QStringLiteral("/mimeapps.list");
    };
    for (const QString &d : QStringList{Dirs.ConfigHome} + Dirs.ConfigDirs)
        add(d);
    for (const QString &d : applicationDirs(Dirs))
        add(d);
    return Lists;
}

QStringList appIdsFor(const QString &MimeType, const TKVXdgDirs &Dirs, const TEntryIndex &Index)
{
    auto usable = [&Index](const QString &Id) {
        const auto It = Index.ById.constFind(Id);
        return It != Index.ById.constEnd() && It->IsUsable();
    };
    QString Default;
    QStringList Added;
    QSet<QString> Removed;
    for (const QString &List : mimeAppsLists(Dirs)) {
        const TIniGroups Groups = readIni(List);
        if (Groups.isEmpty()) continue;
        if (Default.isEmpty())
            for (const QString &Id :
                 splitList(Groups.value(QStringLiteral("Default Applications")).value(MimeType)))
                if (!Removed.contains(Id) && usable(Id)) {
                    Default = Id;
                    break;
                }
        // A removal hides the associations of its own file, of the less important files and of the
        // entries themselves.
        for (const QString &Id :
             splitList(Groups.value(QStringLiteral("Removed Associations")).value(MimeType)))
            Removed.insert(Id);
        for (const QString &Id :
             splitList(Groups.value(QStringLiteral("Added Associations")).value(MimeType)))
            if (!Removed.contains(Id) && !Added.contains(Id) && usable(Id)) Added << Id;
    }
    QStringList Result;
    if (!Default.isEmpty()) Result << Default;
    for (const QString &Id : Added)
        if (!Result.contains(Id)) Result << Id;
    for (const QString &Id : Index.Order) {
        const TKVDesktopEntry &Entry = Index.ById[Id];
        if (Entry.MimeTypes.contains(MimeType) && !Removed.contains(Id) && !Result.contains(Id) &&
            Entry.IsUsable())
            Result << Id;
    }
    return Result;
}

QStringList typeAndAncestors(const QString &MimeType)
{
    QStringList Types{MimeType};
    const QMimeType Type = QMimeDatabase().mimeTypeForName(MimeType);
    if (Type.isValid()) {
        if (Type.name() != MimeType) Types << Type.name(); // an alias names its real type
        for (const QString &a : Type.allAncestors())
            if (!Types.contains(a)) Types << a;
    }
    return Types;
}

QList<TKVDesktopEntry> entriesFor(const QStringList &Types, const TKVXdgDirs &Dirs, const TEntryIndex &Index)
{
    QStringList Ids;
    for (const QString &t : Types)
        for (const QString &Id : appIdsFor(t, Dirs, Index))
            if (!Ids.contains(Id)) Ids << Id;
    QList<TKVDesktopEntry> Entries;
    for (const QString &Id : Ids)
        Entries << Index.ById.value(Id);
    return Entries;
}
} // namespace

TKVXdgDirs TKVXdgDirs::FromEnvironment()
{
    auto env = [](const char *Name) { return QString::fromLocal8Bit(qgetenv(Name)); };
    auto list = [&env](const char *Name, const QString &Fallback) {
        const QString v = env(Name);
        return (v.isEmpty() ? Fallback : v).split(u':', Qt::SkipEmptyParts);
    };
    const QString Home = QDir::homePath();
    TKVXdgDirs Dirs;
    Dirs.ConfigHome =
        env("XDG_CONFIG_HOME").isEmpty() ? Home + QStringLiteral("/.config") : env("XDG_CONFIG_HOME");
    Dirs.ConfigDirs = list("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    Dirs.DataHome =
        env("XDG_DATA_HOME").isEmpty() ? Home + QStringLiteral("/.local/share") : env("XDG_DATA_HOME");
    Dirs.DataDirs = list("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (const QString &d : env("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        Dirs.Desktops << d.toLower();
    return Dirs;
}

bool TKVDesktopEntry::IsUsable() const
{
    QStringList Args;
    if (Hidden || !KVSplitExec(Exec, Args) || Args.isEmpty() || !programFound(Args.first())) return false;
    return TryExec.isEmpty() || programFound(TryExec);
}

bool KVReadDesktopEntry(const QString &FileName, TKVDesktopEntry &Entry)
{
    const TIniGroups Groups = readIni(FileName);
    const auto It = Groups.constFind(QStringLiteral("Desktop Entry"));
    if (It == Groups.constEnd()) return false;
    const auto &v = It.value();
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

bool KVSplitExec(const QString &Exec, QStringList &Args)
{
    Args.clear();
    QString Arg;
    bool InArg = false, Quoted = false;
    for (qsizetype i = 0; i < Exec.size(); ++i) {
        const QChar c = Exec[i];
        if (Quoted) {
            if (c == u'"') {
                Quoted = false;
            } else if (c == u'\\' && i + 1 < Exec.size() && QStringView(u"\"`$\\").contains(Exec[i + 1])) {
                Arg += Exec[++i];
            } else {
                Arg += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (InArg) Args << Arg;
            Arg.clear();
            InArg = false;
        } else if (c == u'"') {
            Quoted = InArg = true;
        } else {
            Arg += c;
            InArg = true;
        }
    }
    if (Quoted) return false;
    if (InArg) Args << Arg;
    return true;
}

QList<QStringList> KVExpandExec(const TKVDesktopEntry &Entry, const QStringList &Files)
{
    QStringList Template;
    if (!KVSplitExec(Entry.Exec, Template) || Template.isEmpty()) return {};
    bool TakesList = false, TakesOne = false;
    for (const QString &a : Template) {
        if (a == QLatin1String("%F") || a == QLatin1String("%U"))
            TakesList = true;
        else if (a.contains(QLatin1String("%f")) || a.contains(QLatin1String("%u")) ||
                 a.contains(QLatin1String("%F")) || a.contains(QLatin1String("%U")))
            TakesOne = true; // a list code inside a longer argument can carry one file only
    }
    auto url = [](const QString &f) { return QString::fromLatin1(KVEncodeFileUrl(f)); };

    // Fills one command line for Batch (all files, one file, or none).
    auto expand = [&](const QStringList &Batch) {
        QStringList Out;
        for (const QString &a : Template) {
            if (a == QLatin1String("%F")) {
                Out << Batch;
                continue;
            }
            if (a == QLatin1String("%U")) {
                for (const QString &f : Batch)
                    Out << url(f);
                continue;
            }
            if (a == QLatin1String("%i")) {
                if (!Entry.Icon.isEmpty()) Out << QStringLiteral("--icon") << Entry.Icon;
                continue;
            }
            QString Filled;
            bool HadCode = false, FileCodeWithoutFile = false;
            for (qsizetype i = 0; i < a.size(); ++i) {
                if (a[i] != u'%' || i + 1 == a.size()) {
                    Filled += a[i];
                    continue;
                }
                HadCode = true;
                switch (a[++i].unicode()) {
                case '%':
                    Filled += u'%';
                    break;
                case 'f':
                case 'F':
                    if (Batch.isEmpty())
                        FileCodeWithoutFile = true;
                    else
                        Filled += Batch.first();
                    break;
                case 'u':
                case 'U':
                    if (Batch.isEmpty())
                        FileCodeWithoutFile = true;
                    else
                        Filled += url(Batch.first());
                    break;
                case 'c':
                    Filled += Entry.Name;
                    break;
                case 'k':
                    Filled += Entry.FileName;
                    break;
                case 'i':
                    Filled += Entry.Icon;
                    break;
                default:
                    break; // deprecated and unknown codes are dropped
                }
            }
            if (FileCodeWithoutFile || (HadCode && Filled.isEmpty())) continue;
            Out << Filled;
        }
        if (!TakesList && !TakesOne && !Batch.isEmpty())
            Out << Batch; // an entry that names no file code still gets its file
        return Out;
    };

    QList<QStringList> Lines;
    if (TakesList || Files.isEmpty())
        Lines << expand(Files);
    else
        for (const QString &f : Files)
            Lines << expand({f});
    return Lines;
}

QList<TKVDesktopEntry> KVApplicationsForMimeType(const QString &MimeType, const TKVXdgDirs &Dirs)
{
    const TEntryIndex Index = indexEntries(Dirs);
    return entriesFor(typeAndAncestors(MimeType), Dirs, Index);
}

QList<TKVDesktopEntry> KVApplicationsForFiles(const QStringList &Files, const TKVXdgDirs &Dirs)
{
    if (Files.isEmpty()) return {};
    QMimeDatabase Db;
    QStringList Types;
    for (const QString &f : Files) {
        const QString t = Db.mimeTypeForFile(f).name();
        if (!Types.contains(t)) Types << t;
    }
    const TEntryIndex Index = indexEntries(Dirs);
    QList<TKVDesktopEntry> Common = entriesFor(typeAndAncestors(Types.first()), Dirs, Index);
    for (qsizetype i = 1; i < Types.size() && !Common.isEmpty(); ++i) {
        QSet<QString> Ids;
        for (const TKVDesktopEntry &e : entriesFor(typeAndAncestors(Types[i]), Dirs, Index))
            Ids.insert(e.Id);
        Common.removeIf([&Ids](const TKVDesktopEntry &e) { return !Ids.contains(e.Id); });
    }
    return Common;
}

bool KVLaunchDesktopEntry(const TKVDesktopEntry &Entry, const QStringList &Files)
{
    const QList<QStringList> Lines = KVExpandExec(Entry, Files);
    if (Lines.isEmpty()) return false;
    QString Folder = Entry.Path;
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        Folder = Files.isEmpty() ? QDir::homePath() : QFileInfo(Files.first()).absolutePath();
    bool AllStarted = true;
    for (QStringList Args : Lines) {
        if (Entry.Terminal) {
            // Debian's terminal alternative takes the command and its arguments after -e.
            const QString Terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
            if (!Terminal.isEmpty()) Args = QStringList{Terminal, QStringLiteral("-e")} + Args;
        }
        QString Program = Args.takeFirst();
        if (!Program.startsWith(u'/')) Program = QStandardPaths::findExecutable(Program);
        if (Program.isEmpty() || !QProcess::startDetached(Program, Args, Folder)) AllStarted = false;
    }
    return AllStarted;
}
