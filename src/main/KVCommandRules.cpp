/*
 * Turns the texts the window runs into data: a command text into an internal command or a program
 * line, a parameter line into an argument list and back, pane macros into values, a function-bar
 * mode into its text and command names, a command-line entry into a route, and the program's own
 * arguments into start settings. KVExpandMacros works on the list form that KVSplitArgs gives, so
 * a selection macro can become several arguments, and KVJoinArgs writes a list that KVSplitArgs
 * reads back unchanged. The only state is the macro table, built once on first use and then only
 * read.
 */
#include "main/KVCommandRules.h"

#include "core/KVLangManager.h"
#include "panes/KVPaneRules.h"
#include "shell/KVTextUtils.h"

#include <QDir>

namespace Korvabine {

TKVCommandText KVParseCommandText(const QString &Text, bool Internal)
{
    // Kind stays ckNothing for an empty text or for a "*" text without the flag.
    TKVCommandText r;
    if (Text.isEmpty()) return r;
    // The "*" check applies only without the flag, so with Internal set "*foo" becomes an internal
    // command named "*foo".
    if (!Internal && Text.startsWith(u'*')) return r;
    if (Internal || Text.startsWith(u'#')) {
        // With the flag and no "#", the whole text is the body.
        QString body = Text.startsWith(u'#') ? Text.mid(1) : Text;
        // Only the first colon splits: "#Go:a:b" gives Name "Go" and Argument "a:b", while "#Go"
        // gives Name "Go" and an empty Argument.
        const qsizetype colon = body.indexOf(u':');
        r.Kind = TKVCommandText::ckInternal;
        r.Name = colon < 0 ? body : body.left(colon);
        if (colon >= 0) r.Argument = body.mid(colon + 1);
        return r;
    }
    r.Kind = TKVCommandText::ckProgram;
    // SplitCommand fills Program and Parameters from the whole text.
    SplitCommand(Text, &r.Program, &r.Parameters);
    return r;
}

QStringList KVSplitArgs(const QString &Text)
{
    // A small state machine: inArg records that an argument has begun, even an empty one, and
    // quoted records that the scan is inside double quotes.
    QStringList r;
    QString current;
    bool inArg = false, quoted = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote, and a single quote closes the
            // group. For example, "x ""y""" gives x "y".
            if (c == u'"') {
                if (i + 1 < Text.size() && Text.at(i + 1) == u'"') {
                    current += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                current += c;
            }
        } else if (c == u'"') {
            // inArg is set here so that "" on its own still yields one empty argument, which is
            // how KVJoinArgs writes an empty string.
            quoted = inArg = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            // A run of blanks adds nothing more, because inArg is already false after the first
            // blank.
            if (inArg) r.append(current);
            current.clear();
            inArg = false;
        } else {
            // Quotes can start or end inside a word and join with the text around them: ab"c d"e
            // gives the single argument abc de.
            current += c;
            inArg = true;
        }
    }
    // This also keeps the last argument when the line has no trailing blank or ends inside an
    // unclosed quote.
    if (inArg) r.append(current);
    return r;
}

QString KVJoinArgs(const QStringList &Arguments)
{
    QStringList parts;
    for (const QString &a : Arguments) {
        // An argument needs quotes when it is empty or holds a blank, tab, quote, CR or LF, the
        // same characters KVSplitArgs treats specially.
        const bool plain = !a.isEmpty() && !a.contains(u' ') && !a.contains(u'\t') && !a.contains(u'"') &&
                           !a.contains(u'\n') && !a.contains(u'\r');
        // Inner quotes are doubled inside the quoted form. For example, say "hi" becomes "say
        // ""hi""", which KVSplitArgs reads back as say "hi".
        if (plain)
            parts.append(a);
        else
            parts.append(u'"' + QString(a).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"');
    }
    return parts.join(u' ');
}

bool KVTakeParamPrompt(QString &Parameters)
{
    // The lower-case form is looked for first anywhere in the text. So in "%P x %p" the later "%p"
    // is removed and "%P" stays. Only one marker is ever removed.
    qsizetype at = Parameters.indexOf(QLatin1String("%p"));
    if (at < 0) at = Parameters.indexOf(QLatin1String("%P"));
    if (at < 0) return false;
    Parameters.remove(at, 2);
    return true;
}

namespace {
enum TGroup { gSelected, gPath, gDrive, gFileName, gName, gExtension };

// One entry of the macro table: the literal token to match, which pane value it gives, and which
// pane it reads from.
struct TMacro
{
    QString Token;
    TGroup Group;
    int Pane; // -1 the active pane
};

// Every token with its group and pane; longer tokens first so that "$(PATH1)" is never read as a
// shorter one, then in the order the groups are documented.
const QList<TMacro> &Macros()
{
    // Built once by the lambda on first call. It holds 24 entries: the 12 numbered long forms,
    // then the 6 unnumbered long forms, then the 6 short forms.
    static const QList<TMacro> list = [] {
        struct TRow
        {
            const char *Short;
            const char *Long;
            TGroup Group;
        };
        // Each row gives a short token, the long name placed inside "$(...)", and the group that
        // both forms expand to.
        const TRow rows[] = {{"!..!", "SELECTED", gSelected}, {"!\\", "PATH", gPath},
                             {"!:", "DRIVE", gDrive},         {"!.!", "FILENAME", gFileName},
                             {"!,", "NAME", gName},           {",!", "EXTENSION", gExtension}};
        QList<TMacro> l;
        for (const TRow &row : rows) {
            const QString name = QStringLiteral("$(") + QLatin1String(row.Long);
            // For example, "PATH" gives "$(PATH1)" for pane 0 and "$(PATH2)" for pane 1.
            l.append({name + QStringLiteral("1)"), row.Group, 0});
            l.append({name + QStringLiteral("2)"), row.Group, 1});
        }
        // The unnumbered long form, such as "$(PATH)", reads the active pane.
        for (const TRow &row : rows)
            l.append({QStringLiteral("$(") + QLatin1String(row.Long) + u')', row.Group, -1});
        for (const TRow &row : rows)
            l.append({QLatin1String(row.Short), row.Group, -1});
        return l;
    }();
    return list;
}

QStringList SelectionOf(const TKVMacroPane &Pane)
{
    // Falls back from the selection to the focused entry, then to an empty list when neither is
    // there.
    if (!Pane.Selected.isEmpty()) return Pane.Selected;
    if (!Pane.FocusedPath.isEmpty()) return {Pane.FocusedPath};
    return {};
}

QString WithSlash(const QString &Path)
{
    // "/home/u" becomes "/home/u/" and "/" stays as it is. An empty path becomes "/".
    return Path.endsWith(u'/') ? Path : Path + u'/';
}

QString TextOf(const TMacro &M, const TKVMacroPane &Pane)
{
    switch (M.Group) {
    case gSelected:
        // The paths are joined by one blank as they are.
        return SelectionOf(Pane).join(u' ');
    case gPath:
        return WithSlash(Pane.Path);
    case gDrive:
        return WithSlash(Pane.Root);
    case gFileName:
        return Pane.FocusedFileName;
    case gName:
        return Pane.FocusedName;
    case gExtension:
        return Pane.FocusedExtension;
    }
    // Reached only for a group value outside the enum.
    return QString();
}

const TKVMacroPane *PaneOf(const TMacro &M, int Active, const TKVMacroPanes &Panes)
{
    // Active is used only by tokens of the active pane. An Active outside 0 and 1, or an empty
    // optional slot, gives null.
    const int index = M.Pane < 0 ? Active : M.Pane;
    if (index < 0 || index > 1 || !Panes[size_t(index)]) return nullptr;
    return &*Panes[size_t(index)];
}

// The macro that begins at Pos with a pane that exists; null when none.
const TMacro *MacroAt(const QString &Text, qsizetype Pos, int Active, const TKVMacroPanes &Panes)
{
    // Tokens are tried in table order and the first match wins. Matching ignores case, so
    // "$(path1)" also matches. A token whose pane is missing is skipped, so the text stays
    // literal.
    for (const TMacro &m : Macros())
        if (QStringView(Text).mid(Pos).startsWith(m.Token, Qt::CaseInsensitive) && PaneOf(m, Active, Panes))
            return &m;
    return nullptr;
}
} // namespace

QStringList KVExpandMacros(const QStringList &Arguments, int Active, const TKVMacroPanes &Panes)
{
    QStringList r;
    for (const QString &arg : Arguments) {
        // A whole-argument selection macro is taken apart from the scan below. For example,
        // "$(SELECTED2)" with /a and /b selected on the right gives two arguments. With nothing
        // selected or focused it gives none, so the argument disappears.
        const TMacro *whole = MacroAt(arg, 0, Active, Panes);
        if (whole && whole->Group == gSelected && whole->Token.size() == arg.size()) {
            // PaneOf cannot be null here, because MacroAt only returns tokens whose pane exists.
            r.append(SelectionOf(*PaneOf(*whole, Active, Panes)));
            continue;
        }
        QString out;
        for (qsizetype i = 0; i < arg.size();) {
            // For example, with Path "/home/u", "--out=$(PATH)x" becomes "--out=/home/u/x". The
            // index jumps past the token, so the inserted value is not scanned again.
            if (const TMacro *m = MacroAt(arg, i, Active, Panes)) {
                out += TextOf(*m, *PaneOf(*m, Active, Panes));
                i += m->Token.size();
            } else {
                out += arg.at(i++);
            }
        }
        r.append(out);
    }
    return r;
}

// Index i names the command of bar item i in Alt mode, in the same order as the eight lines of the
// Alt bar text.
const std::array<const char *, 8> KVAltFunctionCommands = {"CopyTo",    "MoveTo",    "Delete", "Rename",
                                                           "NewFolder", "SelectAll", "View",   "Edit"};
// The Ctrl counterpart, in the same order as the eight lines of the Ctrl bar text.
const std::array<const char *, 8> KVCtrlFunctionCommands = {"ChangeAttr",  "AddToArchive",  "Extract",
                                                            "GoToDesktop", "GoToDocuments", "RecycleBin",
                                                            "CopyToLeft",  "CopyToRight"};

QString KVFuncBarText(TKVFuncBarMode Mode, const std::function<QString(int Slot)> &DisplayName)
{
    switch (Mode) {
    case fbmAlt:
        // The built-in lines go to KVLoadStr with the key. Line i describes the command at index i
        // of the matching array.
        return KVLoadStr(QStringLiteral("ALTFUNCTIONS"),
                         QStringLiteral("C=Copy\nM=Move\nD=Delete\nR=Rename\nK=New Folder\nU=Select "
                                        "All\nV=View Text\nB=Edit Text"));
    case fbmCtrl:
        return KVLoadStr(QStringLiteral("CTRLFUNCTIONS"),
                         QStringLiteral("Z=Change Attr\nA=Add To Archive\nE=Extract\nD=Desktop\nG="
                                        "Documents\nB=RecycleBin\n<-=Copy To Left\n->=Copy To Right"));
    case fbmNormal:
        break;
    }
    QStringList lines;
    // Slot 0 becomes "F2=", so slot 3 becomes "F5=". Without a DisplayName every line ends at "=".
    for (int slot = 0; slot < 7; ++slot)
        lines.append(QStringLiteral("F%1=%2").arg(slot + 2).arg(DisplayName ? DisplayName(slot) : QString()));
    return lines.join(u'\n');
}

QString KVFuncBarCommand(TKVFuncBarMode Mode, int Index)
{
    if (Index < 0) return QString();
    // Only the Alt and Ctrl modes yield a name. The normal mode, like a negative index or one from
    // 8 up, returns empty.
    if (Mode == fbmAlt) return Index < 8 ? QLatin1String(KVAltFunctionCommands[size_t(Index)]) : QString();
    if (Mode == fbmCtrl) return Index < 8 ? QLatin1String(KVCtrlFunctionCommands[size_t(Index)]) : QString();
    return QString();
}

TKVCommandLineRoute KVRouteCommandLine(const QString &Text, TKVPaneKind Pane, const QStringList &History,
                                       const std::function<bool(const QString &)> &Exists)
{
    TKVCommandLineRoute r;
    // The text is cut to the first 511 characters before it is split.
    const QString text = Text.left(KVMaxCommandLineLength);
    SplitCommand(text, &r.Program, &r.Parameters);
    if (r.Program.isEmpty()) return r;
    if (KVPaneRules::IsRemoteAddress(r.Program)) {
        r.Action = TKVCommandLineRoute::QuickConnect;
        return r;
    }
    if (r.Program.startsWith(QLatin1String("http://"))) {
        r.Action = TKVCommandLineRoute::OpenUrl;
        return r;
    }
    // In archive and SFTP panes the action stays Nothing, although Program and Parameters are
    // filled.
    if (Pane == pkArchive || Pane == pkRemoteSftp) return r;
    if (Pane == pkRemoteFtp) {
        r.Action = TKVCommandLineRoute::RawFtp;
        return r;
    }
    // Only the program part is compared, without regard to case, so "CD /tmp" changes folder with
    // "/tmp" left in Parameters.
    if (r.Program.compare(QLatin1String("cd"), Qt::CaseInsensitive) == 0) {
        r.Action = TKVCommandLineRoute::ChangeFolder;
        return r;
    }
    for (const QString &line : History) {
        // Each line splits at its first "="; lines without one are skipped. The name is compared
        // without regard to case. A path counts only when Exists is set and returns true. A path
        // listed twice counts twice.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        const QString path = line.mid(eq + 1);
        if (line.left(eq).compare(r.Program, Qt::CaseInsensitive) == 0 && Exists && Exists(path))
            r.Aliases.append(path);
    }
    // No alias runs the program as typed, one runs that alias, and more let the user choose.
    r.Action = r.Aliases.isEmpty()     ? TKVCommandLineRoute::Run
               : r.Aliases.size() == 1 ? TKVCommandLineRoute::RunAlias
                                       : TKVCommandLineRoute::ChooseAlias;
    return r;
}

TKVStartArguments KVParseStartArguments(const QStringList &Arguments,
                                        const std::function<bool(const QString &)> &FolderExists,
                                        const QString &CurrentDir)
{
    TKVStartArguments r;
    // An empty CurrentDir means the process's current folder at the time of this call.
    const QString current = CurrentDir.isEmpty() ? QDir::currentPath() : CurrentDir;
    // The folder is checked and kept as one absolute path: a pane takes a relative one in the
    // folder it shows, not in the one the program was started in.
    auto startFolder = [&](const QString &Text) {
        // When FolderExists is not set, every folder is rejected.
        if (Text.isEmpty()) return QString();
        const QString folder = QDir::cleanPath(KVAbsolutePath(current, Text));
        return FolderExists && FolderExists(folder) ? folder : QString();
    };
    int plain = 0;
    // Index 0 is skipped as the program's own name.
    for (qsizetype i = 1; i < Arguments.size(); ++i) {
        const QString &arg = Arguments.at(i);
        if (arg.compare(QLatin1String("--raise"), Qt::CaseInsensitive) == 0) {
            r.Raise = true;
            continue;
        }
        // "--help" ignores case, but "-h" must match exactly.
        if (arg.compare(QLatin1String("--help"), Qt::CaseInsensitive) == 0 || arg == QLatin1String("-h")) {
            r.Help = true;
            continue;
        }
        // Without a colon the key is empty and the value is the whole argument. Such an argument,
        // like any with an unknown key, falls through to the plain-folder branch unless it starts
        // with "-".
        const qsizetype colon = arg.indexOf(u':');
        const QString key = colon < 0 ? QString() : arg.left(colon).toLower();
        const QString value = arg.mid(colon + 1);
        if (key == QLatin1String("/dir") || key == QLatin1String("/dir1") || key == QLatin1String("/dir2")) {
            // "/dir" and "/dir1" fill the left slot and "/dir2" the right. A later valid folder
            // overwrites an earlier one, but a missing or empty folder leaves the slot as it was.
            if (const QString folder = startFolder(value); !folder.isEmpty())
                r.Dir[key == QLatin1String("/dir2") ? 1 : 0] = folder;
        } else if (key == QLatin1String("/userdir")) {
            // Kept as given, without any existence check or path change.
            r.UserDir = value;
        } else if (key == QLatin1String("/pane")) {
            // Any other value leaves Pane as it was.
            if (value.compare(QLatin1String("single"), Qt::CaseInsensitive) == 0) r.Pane = 0;
            if (value.compare(QLatin1String("dual"), Qt::CaseInsensitive) == 0) r.Pane = 1;
        } else if (!arg.isEmpty() && !arg.startsWith(u'-')) {
            // A plain folder takes the next pane in order, whether it exists or not.
            const int pane = plain++;
            if (const QString folder = startFolder(arg); pane < 2 && !folder.isEmpty())
                r.Dir[size_t(pane)] = folder;
        }
    }
    return r;
}

QString KVStartHelpText()
{
    // Fixed text; unlike the function-bar texts, it does not go through KVLoadStr.
    return QStringLiteral(
        "Usage: korvabine [FOLDER [FOLDER]] [/dir:FOLDER] [/dir2:FOLDER] [/pane:single|dual]\n"
        "                 [/userdir:FOLDER] [--raise] [--help]\n"
        "\n"
        "  FOLDER             the left pane's start folder; a second one is the right pane's\n"
        "  /dir:FOLDER        the left pane's start folder (also /dir1:FOLDER)\n"
        "  /dir2:FOLDER       the right pane's start folder, when two panes are shown\n"
        "  /pane:single|dual  one pane or two; kept as the setting\n"
        "  /userdir:FOLDER    the folder of the settings files (a relative one is beside the program)\n"
        "  --raise            bring the running copy to the front (with the single-copy option on)\n"
        "  --help, -h         print this text\n"
        "\n"
        "Start folders that do not exist are left out.\n");
}

} // namespace Korvabine
