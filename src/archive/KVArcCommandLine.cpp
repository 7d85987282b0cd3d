/*
 * Builds the command lines, standard input and list-file bytes for the outside archivers, and
 * checks whether a path or kind of file can be handed to a format. Each add command reads one
 * TKVAddRequest. RAR and 7z name the list file with "@" and ARJ with "!". ALZ gets its files
 * directly on the command line. Because a command only names R.ListFile, the bytes from the
 * matching list-file function must already be at that path when the program runs.
 */
#include "archive/KVArcCommandLine.h"

#include "shell/KVFileTypes.h"

#include <sys/stat.h>

namespace KVArcCmd {

namespace {

// Move wins over freshen, and freshen over update, so aoMove|aoUpdate gives the move letter.
QString ModeOf(int Options, const char *Move, const char *Freshen, const char *Update, const char *Add)
{
    if (Options & aoMove) return QLatin1String(Move);
    if (Options & aoFreshen) return QLatin1String(Freshen);
    if (Options & aoUpdate) return QLatin1String(Update);
    return QLatin1String(Add);
}

QString PasswordText(const QByteArray &Password)
{
    return QString::fromUtf8(Password);
}

// Each name is encoded together with its LF, so in the RAR list the line break is also two UTF-16
// bytes.
QByteArray Lines(const QStringList &Files, const std::function<QByteArray(const QString &)> &Encode)
{
    QByteArray out;
    for (const QString &file : Files)
        out += Encode(file + u'\n');
    return out;
}

} // namespace

TKVToolCommand RarAddCommand(const TKVAddRequest &R)
{
    TKVToolCommand c;
    c.Program = R.Program;
    // "-ol": a link goes in as a link, not as a copy of what it leads to.
    c.Arguments << ModeOf(R.Options, "m", "f", "u", "a") << QStringLiteral("-ol");
    if (R.Options & aoIncludeSubfolders) c.Arguments << QStringLiteral("-r");
    // VolumeSize is in bytes and RAR is given thousands, so 2,500,000 becomes "-v2500".
    if (R.VolumeSize > 0) c.Arguments << QStringLiteral("-v%1").arg(R.VolumeSize / 1000);
    if (!R.Password.isEmpty()) c.Arguments << QStringLiteral("-p") + PasswordText(R.Password);
    // Level 0 (best) maps to 5, level 2 (fastest) to 0, and anything else to 3.
    c.Arguments << QStringLiteral("-m%1").arg(R.Level == 0 ? 5 : R.Level == 2 ? 0 : 3);
    // "-scul" makes RAR read the list file as UTF-16, which matches RarListFile.
    c.Arguments << QStringLiteral("-scul") << R.Archive << QStringLiteral("@") + R.ListFile;
    return c;
}

TKVToolCommand SevenZipAddCommand(const TKVAddRequest &R)
{
    TKVToolCommand c;
    c.Program = R.Program;
    // No "-r": 7z takes a chosen folder whole anyway, and with it would also add every file of a
    // chosen file's name from the folders below. "-spd": names are names, never wildcards.
    c.Arguments << QStringLiteral("u") << QStringLiteral("-y") << QStringLiteral("-spd");
    if (R.VolumeSize > 0) c.Arguments << QStringLiteral("-v%1k").arg(R.VolumeSize / 1000);
    if (!R.Password.isEmpty()) {
        // 7z reads the password from its input (twice when creating) instead of the command line.
        c.Arguments << QStringLiteral("-p");
        // The Input is "pw\npw\n": once for the password and once for its confirmation.
        c.Input = R.Password + '\n' + R.Password + '\n';
    }
    // Level 0 maps to 9, level 2 to 0, and anything else to 5.
    c.Arguments << QStringLiteral("-mx%1").arg(R.Level == 0 ? 9 : R.Level == 2 ? 0 : 5);
    c.Arguments << QStringLiteral("-sccUTF-8") << R.Archive << QStringLiteral("@") + R.ListFile;
    return c;
}

TKVToolCommand ArjAddCommand(const TKVAddRequest &R)
{
    TKVToolCommand c;
    c.Program = R.Program;
    // Subfolders come through the list, which names every entry (see ArjListFile).
    c.Arguments << ModeOf(R.Options, "m", "f", "u", "a") << QStringLiteral("-y") << QStringLiteral("-a1");
    // ARJ is given the byte count unscaled, unlike RAR, 7z and ALZ.
    if (R.VolumeSize > 0) c.Arguments << QStringLiteral("-v%1").arg(R.VolumeSize);
    c.Arguments << QStringLiteral("-m%1").arg(R.Level == 2 ? 0 : 1);
    c.Arguments << R.Archive << QStringLiteral("!") + R.ListFile;
    // Runs in BaseFolder because the ARJ list names files relative to it.
    c.WorkingFolder = R.BaseFolder;
    return c;
}

TKVToolCommand AlzAddCommand(const TKVAddRequest &R)
{
    TKVToolCommand c;
    c.Program = R.Program;
    // Only aoMove changes the mode, so freshen and update have no effect for ALZ.
    c.Arguments << ((R.Options & aoMove) ? QStringLiteral("-d") : QStringLiteral("-a"));
    // "-xr" is added only when subfolders are not wanted.
    if (!(R.Options & aoIncludeSubfolders)) c.Arguments << QStringLiteral("-xr");
    if (R.VolumeSize > 0) c.Arguments << QStringLiteral("-v%1kb").arg(R.VolumeSize / 1000);
    if (!R.Password.isEmpty()) c.Arguments << QStringLiteral("-p") + PasswordText(R.Password);
    // Level 0 maps to 0, level 2 to 4, and anything else to 1.
    c.Arguments << QStringLiteral("-m%1").arg(R.Level == 0 ? 0 : R.Level == 2 ? 4 : 1);
    // The archiver takes its sources as one quoted, comma-separated list.
    QStringList quoted;
    for (const QString &file : R.Files)
        quoted << u'"' + file + u'"';
    c.Arguments << quoted.join(u',') << R.Archive;
    return c;
}

QByteArray RarListFile(const QStringList &Files)
{
    // The FF FE mark comes first, then each line's UTF-16 code units copied as they lie in memory,
    // two bytes per unit.
    QByteArray out("\xFF\xFE", 2);
    out += Lines(Files, [](const QString &line) {
        return QByteArray(reinterpret_cast<const char *>(line.utf16()), int(line.size() * 2));
    });
    return out;
}

QByteArray SevenZipListFile(const QStringList &Files)
{
    return QByteArray("\xEF\xBB\xBF") + Lines(Files, [](const QString &line) { return line.toUtf8(); });
}

QByteArray ArjListFile(const QStringList &Names)
{
    return Lines(Names, [](const QString &line) { return KVEncodeName(line); });
}

TKVNameProblem NameProblem(int Format, const QString &Path, bool OnCommandLine)
{
    // The first matching check decides, so a path with both a line break and "*" reports
    // npLineBreak.
    if (Path.contains(u'\n') || Path.contains(u'\r')) return npLineBreak;
    if (Format == ofALZ && Path.contains(u'"')) return npQuote;
    if (Format != of7z && (Path.contains(u'*') || Path.contains(u'?'))) return npWildcard;
    // The ARJ list carries a name's own bytes through KVEncodeName, so for ARJ raw bytes are a
    // problem only on the command line.
    if ((OnCommandLine || Format != ofARJ) && KVNameHasRawBytes(Path)) return npRawBytes;
    return npNone;
}

bool FormatStores(int Type, quint32 Mode)
{
    // Sockets and any other type fall to the default case, where only 7z stores them; type 1 (ZIP)
    // stores links because it is not ALZ.
    switch (Mode & S_IFMT) {
    case S_IFREG:
    case S_IFDIR:
        return true;
    case S_IFLNK:
        return Type != ofALZ;
    case S_IFIFO:
    case S_IFCHR:
    case S_IFBLK:
        return Type == ofARJ || Type == of7z;
    default:
        return Type == of7z;
    }
}

bool PasswordOnCommandLine(int Format)
{
    return Format == ofRAR || Format == ofALZ;
}

TKVToolCommand ToolExtractCommand(KVArk::TKVArkBackend Backend, const QString &Program,
                                  const QString &Archive, const QString &Folder, const QByteArray &Password)
{
    TKVToolCommand c;
    c.Program = Program;
    switch (Backend) {
    case KVArk::ab7z:
        // The password goes in on standard input; an empty line when none is known, so 7z
        // reports a wrong password instead of waiting.
        c.Arguments << QStringLiteral("x") << QStringLiteral("-y") << QStringLiteral("-bd")
                    << QStringLiteral("-sccUTF-8") << QStringLiteral("-o") + Folder << QStringLiteral("--")
                    << Archive;
        // With no password the input is a bare "\n".
        c.Input = Password + '\n';
        break;
    case KVArk::abArj:
        c.Arguments << QStringLiteral("x") << QStringLiteral("-y");
        if (!Password.isEmpty()) c.Arguments << QStringLiteral("-g") + QString::fromUtf8(Password);
        // The destination is passed with a trailing "/".
        c.Arguments << Archive << Folder + u'/';
        break;
    case KVArk::abUnalz:
        c.Arguments << QStringLiteral("-utf8");
        if (!Password.isEmpty()) c.Arguments << QStringLiteral("-pwd") << QString::fromUtf8(Password);
        c.Arguments << QStringLiteral("-d") << Folder << Archive;
        break;
    // The library back end gets only Program, with no arguments.
    case KVArk::abLibrary:
        break;
    }
    return c;
}

} // namespace KVArcCmd
