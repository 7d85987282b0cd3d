/*
 * Decides what a file pane does, as plain functions that hold no widget state: which entry to
 * focus after a move, the frame pen colours, drop and drag effects, what a key or Escape does, how
 * an entry opens, where a path-bar click or a typed address leads, and how tab strip lines are
 * built and restored. Most take strings, flags and settings and return a value or an enum.
 * SameDevice and ResolveInside read the file system, and NearestExisting asks a predicate the
 * caller supplies. The two local helpers drop trailing slashes so that paths compare equal with or
 * without them.
 */
#include "panes/KVPaneRules.h"

#include "panes/filelist/KVFileList.h"
#include "panes/filelist/KVFileListFields.h"
#include "panes/sources/SourceKinds.h"
#include "shell/KVFileTypes.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace KVPaneRules {

namespace {

// Drops trailing slashes but keeps a lone "/": "/a//" gives "/a", and "/" stays "/".
QString PaneTrimSlashes(QString Path)
{
    while (Path.size() > 1 && Path.endsWith(QLatin1Char('/')))
        Path.chop(1);
    return Path;
}

// The text after the last slash once trailing slashes are gone: "/a/b/" gives "b", "name" gives
// "name", and "/" gives an empty string.
QString PaneLastElement(const QString &Path)
{
    const QString trimmed = PaneTrimSlashes(Path);
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

QString FocusNameAfterMove(TKVViewMode ViewMode, const QString &Old, const QString &New, int Direction)
{
    // Moving up one level focuses the folder just left: Old "/home/u/docs" gives "docs". Any
    // direction other than 1 or 2 focuses the first entry.
    if (Direction == 1) return PaneLastElement(Old);
    if (Direction != 2) return {};
    switch (ViewMode) {
    case vmRemote: {
        // The element between the first "/" followed by a character and the next "/".
        int start = -1;
        // Doubled slashes are skipped. Old "/pub/linux" gives start 1 and end 4, so "pub"; "/pub"
        // has no closing slash and gives an empty name.
        for (int i = 0; i + 1 < Old.size(); ++i)
            if (Old[i] == QLatin1Char('/') && Old[i + 1] != QLatin1Char('/')) {
                start = i + 1;
                break;
            }
        if (start < 0) return {};
        const int end = Old.indexOf(QLatin1Char('/'), start);
        return end < 0 ? QString() : Old.mid(start, end - start);
    }
    case vmArchive: {
        QString inner = Old;
        // Leading slashes are stripped, so "/dir/sub/f" and "dir/sub/f" both give "dir".
        while (inner.startsWith(QLatin1Char('/')))
            inner.remove(0, 1);
        return inner.section(QLatin1Char('/'), 0, 0);
    }
    default: {
        // The root is the mount point the move reached; the first element below it was left.
        const QString root = PaneTrimSlashes(New);
        QString rest;
        // Example: Old "/mnt/usb/photos/2020" with New "/mnt/usb" leaves "photos/2020" and focuses
        // "photos". The added "/" stops "/mnt/usb2/x" from matching the root "/mnt/usb". An Old
        // outside New focuses the first entry.
        if (root == QLatin1String("/"))
            rest = Old.mid(1);
        else if (Old.startsWith(root + QLatin1Char('/')))
            rest = Old.mid(root.size() + 1);
        else
            return {};
        return rest.section(QLatin1Char('/'), 0, 0);
    }
    }
}

QList<QColor> FramePenColors(const QColor &Color, const QColor &Back, int Width, bool Focused)
{
    // The percentage of background mixed into each line, innermost first; a focused frame starts
    // at the pure frame colour.
    static constexpr int focusedMix[3] = {0, 20, 40};
    static constexpr int idleMix[3] = {40, 50, 75};
    const int *mix = Focused ? focusedMix : idleMix;
    QList<QColor> pens;
    for (int p = 0; p < Width; ++p) {
        const int t = mix[qMin(p, 2)]; // lines past the table keep its last step
        // Integer blend per channel: t 40, C 200 and B 100 give (60*200+40*100)/100 = 160. A Width
        // of 0 or less returns an empty list.
        auto blend = [t](int C, int B) { return ((100 - t) * C + t * B) / 100; };
        pens << QColor(blend(Color.red(), Back.red()), blend(Color.green(), Back.green()),
                       blend(Color.blue(), Back.blue()));
    }
    return pens;
}

int ClampFrameWidth(int Value)
{
    // 20 becomes 16 and -3 becomes 0.
    return qBound(0, Value, 16);
}

int SortKeyForColumn(int Field)
{
    using namespace Kvfilelistview;
    switch (Field) {
    case qfifName:
        return fstName;
    case qfifExt:
        return fstExt;
    case qfifLocation:
        return 7;
    case qfifSize:
        return fstSize;
    case qfifModified:
        return fstDate;
    case qfifAttr:
        return fstAttr;
    default:
        // Unknown field values do not sort.
        return 0;
    }
}

QString JoinEntryPath(const QString &Folder, const QString &Name)
{
    // An empty folder leaves the bare name, and KVJoinPath is not called.
    if (Folder.isEmpty()) return Name;
    return Korvabine::KVJoinPath(Folder, Name);
}

QString ParentFolder(const QString &Path)
{
    if (!Path.startsWith(QLatin1Char('/'))) return {};
    QString p = Path;
    // "/usr/lib/" gives "/usr" and "/usr" gives "/", while "/" and "usr/lib" give an empty string.
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    if (p == QLatin1String("/")) return {};
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

quint32 DropEffect(const TDropState &State, quint32 Shift, quint32 Allowed, bool LocalTarget, bool SameDevice,
                   int Y, int Height)
{
    quint32 effect = 0;
    // The checks run in priority order and the first match wins. A right-button drop offers every
    // allowed effect. A target that takes no drops gets 0, and so does a single-folder drop onto
    // its own folder (trailing slashes trimmed). After that, Shift+Ctrl asks for link, Shift for
    // move and Ctrl for copy, each only when allowed. With no modifier, a one-folder drop on the
    // same device moves; otherwise the first allowed of copy, move and link is taken.
    if (State.RightButton) {
        effect = Allowed;
    } else if (!LocalTarget) {
        effect = 0;
    } else if (!State.FromManyFolders && !State.SourcePath.isEmpty() &&
               PaneTrimSlashes(State.SourcePath) == PaneTrimSlashes(State.TargetPath)) {
        effect = 0;
    } else if ((Shift & ShiftKey) && (Shift & CtrlKey) && (Allowed & 4)) {
        effect = 4;
    } else if ((Shift & ShiftKey) && (Allowed & 2)) {
        effect = 2;
    } else if ((Shift & CtrlKey) && (Allowed & 1)) {
        effect = 1;
    } else if (!State.FromManyFolders && SameDevice && (Allowed & 2)) {
        effect = 2;
    } else {
        effect = (Allowed & 1) ? 1 : (Allowed & 2) ? 2 : (Allowed & 4) ? 4 : 0;
    }
    // The scroll flag is added to whatever effect was chosen, 0 included, when Y lies within 15
    // pixels of either edge: with Height 100, both Y 10 and Y 90 get it.
    if (Y < 15 || Y > Height - 15) effect |= ScrollFlag;
    return effect;
}

bool SameDevice(const QString &A, const QString &B)
{
    // Both records start zeroed. An empty path or a failing stat gives false before st_dev is
    // compared.
    struct stat a
    {
    }, b{};
    if (A.isEmpty() || B.isEmpty()) return false;
    if (::stat(KVEncodeName(A).constData(), &a) != 0) return false;
    if (::stat(KVEncodeName(B).constData(), &b) != 0) return false;
    return a.st_dev == b.st_dev;
}

quint32 DragTypesFor(bool RightButton, bool DriveOnly, Qt::KeyboardModifiers Keys)
{
    // The right button offers copy, move and link (7) and a drive-only drag offers link alone.
    // Otherwise Shift+Ctrl gives link, Ctrl copy, Shift move, and no modifier all three.
    if (RightButton) return 7;
    if (DriveOnly) return 4;
    const bool shift = Keys & Qt::ShiftModifier, ctrl = Keys & Qt::ControlModifier;
    if (shift && ctrl) return 4;
    if (ctrl) return 1;
    if (shift) return 2;
    return 7;
}

TKeyResult KeyAction(int Key, Qt::KeyboardModifiers Shift, const TKeyContext &Context)
{
    // Only the four main modifiers are kept, and any Alt or Meta makes the key do nothing here.
    const Qt::KeyboardModifiers mods =
        Shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return {};
    const bool shift = mods & Qt::ShiftModifier, ctrl = mods & Qt::ControlModifier;
    // Tab keys switch tabs only when tabs are in use and at least two exist.
    const bool tabs = Context.UseTab && Context.TabCount >= 2;
    if (!shift && !ctrl) {
        if (Key == Qt::Key_Escape) return {kaEscape, 0};
        // Plain F2..F8 map to function-key slots 0..6; Ctrl+F1..F11 further down continue with
        // slots 7..17.
        if (Key >= Qt::Key_F2 && Key <= Qt::Key_F8) return {kaFuncKey, Key - Qt::Key_F2};
        if (Key == Qt::Key_Period && Context.SearchEmpty) return {kaPeriod, 0};
        return {};
    }
    if (shift && !ctrl) {
        // Shift+F1..F10 choose favourites 0..9, and Ctrl+Shift+F1..F10 choose 10..19.
        if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) return {kaFavorite, Key - Qt::Key_F1};
        // Shift plus a letter passes the upper-case letter itself as Arg, and only in local and
        // archive views: Shift+C gives 'C'.
        if (Key >= Qt::Key_A && Key <= Qt::Key_Z &&
            (Context.ViewMode == vmLocal || Context.ViewMode == vmArchive))
            return {kaDrive, int('A' + (Key - Qt::Key_A))};
        return {};
    }
    if (shift && ctrl) {
        // Qt may report Shift+Tab as Key_Backtab, so both keys are accepted. The previous tab
        // wraps: TabIndex 0 with TabCount 3 gives 2, and a negative index also gives the last tab.
        if ((Key == Qt::Key_Tab || Key == Qt::Key_Backtab) && tabs)
            return {kaPreviousTab, Context.TabIndex <= 0 ? Context.TabCount - 1 : Context.TabIndex - 1};
        if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10) return {kaFavorite, Key - Qt::Key_F1 + 10};
        return {};
    }
    // The next tab wraps: TabIndex 2 of 3 gives 0.
    if (Key == Qt::Key_Tab && tabs)
        return {kaNextTab, Context.TabIndex + 1 >= Context.TabCount ? 0 : Context.TabIndex + 1};
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F11) return {kaFuncKey, Key - Qt::Key_F1 + 7};
    return {};
}

TEscapeAction EscapeAction(bool InArchive, int EscKey)
{
    // Inside an archive, Escape always leaves it, whatever the setting. Otherwise setting values
    // 0..4 choose the action, and any other value does nothing.
    if (InArchive) return eaLeaveArchive;
    switch (EscKey) {
    case 0:
        return eaMinimize;
    case 1:
        return eaClose;
    case 2:
        return eaCommandLine;
    case 3:
        return eaClearSelection;
    case 4:
        return eaUp;
    default:
        return eaNothing;
    }
}

TOpenAction OpenEntryAction(const TOpenEntry &Entry)
{
    using namespace Kvfilelistview;
    switch (Entry.Kind) {
    case fitFolder:
        // ".." at an archive root leaves the archive instead of entering; any other folder, in any
        // mode, is entered.
        if (Entry.ViewMode == vmArchive && Entry.AtArchiveRoot && Entry.Name == QLatin1String(".."))
            return oaLeaveArchive;
        return oaEnter;
    case fitFile:
        // Order matters. Archive entries are always extracted and non-local files do nothing. On
        // disk, an archive opens inside the pane unless UseExtArc is set, and this is checked
        // before link, sound and execute.
        if (Entry.ViewMode == vmArchive) return oaExtract;
        if (Entry.ViewMode != vmLocal) return oaNothing;
        if (Entry.IsArchive && !Entry.UseExtArc) return oaOpenArchive;
        if (Entry.LinkToFolder) return oaFollowLink;
        // The ".wav" suffix is matched in any case.
        if (Entry.PlayWav && Entry.Name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
            return oaPlaySound;
        return oaExecute;
    case fitDrive:
        return oaDrive;
    default:
        return oaNothing;
    }
}

QString ResolveInside(const QString &Scratch, const QString &InnerPath)
{
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // so a missing scratch folder or target yields empty.
    const QString scratch = QFileInfo(Scratch).canonicalFilePath();
    if (scratch.isEmpty() || InnerPath.isEmpty()) return {};
    const QString resolved = QFileInfo(scratch + QLatin1Char('/') + InnerPath).canonicalFilePath();
    // Appending "/" to the prefix rejects the scratch folder itself and siblings such as "/tmp/s2"
    // for scratch "/tmp/s". A link or ".." that resolves outside the folder yields empty.
    if (resolved.isEmpty() || !resolved.startsWith(scratch + QLatin1Char('/'))) return {};
    return resolved;
}

TPathTarget PathClickTarget(TKVViewMode ViewMode, const QString &Path, const QString &ArcFileName)
{
    switch (ViewMode) {
    case vmRemote: {
        // Remote level paths read "host/folder": the host goes, the folder stays.
        const int slash = Path.indexOf(QLatin1Char('/'));
        // "host/pub" gives "/pub", and a bare "host" gives "/".
        return {false, slash < 0 ? QStringLiteral("/") : Path.mid(slash)};
    }
    case vmArchive:
        // A level is placed by its length against the archive file name. A shorter path is a disk
        // folder and leaves the archive, an equal one is the archive root (empty path), and a
        // longer one keeps the part after the name: ArcFileName "/a/b.zip" with Path "/a/b.zip/x"
        // gives "/x".
        if (Path.size() < ArcFileName.size()) return {true, Path};
        if (Path.size() == ArcFileName.size()) return {false, QString()};
        return {false, Path.mid(ArcFileName.size())};
    default:
        return {false, Path};
    }
}

bool IsRemoteAddress(const QString &Text)
{
    return Text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive) ||
           Text.startsWith(QLatin1String("sftp://"), Qt::CaseInsensitive);
}

TAddressKind AddressKind(const QString &Text)
{
    // Scheme prefixes match in any case. Text that is neither a web address nor a remote address
    // is treated as a path to go to.
    if (Text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        Text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return adOpenUrl;
    if (IsRemoteAddress(Text)) return adQuickConnect;
    return adGoTo;
}

QString RemoteAddressPath(const QString &Host, const QString &Text)
{
    // With Host "srv", "srv/pub" gives "/pub" and "srv" gives "/". "srvx/a" comes back unchanged
    // because the host is not followed by a slash.
    if (Host.isEmpty() || !Text.startsWith(Host)) return Text;
    if (Text.size() == Host.size()) return QStringLiteral("/");
    return Text.at(Host.size()) == QLatin1Char('/') ? Text.mid(Host.size()) : Text;
}

QString TabLine(const QString &Path)
{
    // "/home/u" gives "u\t/home/u"; "/" has no last element, so its caption is "/" as well.
    QString caption = PaneLastElement(Path);
    if (caption.isEmpty()) caption = Path;
    return caption + QLatin1Char('\t') + Path;
}

QString TabPath(const QString &Line)
{
    // A line without a tab is taken whole as the path.
    const int tab = Line.indexOf(QLatin1Char('\t'));
    return tab < 0 ? Line : Line.mid(tab + 1);
}

TTabStart StartTabs(const QStringList &Saved, const QString &Path, bool FixedStartPath)
{
    TTabStart start;
    start.Lines = Saved;
    const QString line = TabLine(Path);
    // The rules run in order. No saved lines starts one tab at Path. A saved tab already at Path
    // (trailing slashes ignored) is selected and nothing is added. A single saved tab is replaced
    // when the start path is fixed. Otherwise Path is appended and selected.
    if (Saved.isEmpty()) {
        start.Lines << line;
        start.Active = 0;
        return start;
    }
    for (int i = 0; i < Saved.size(); ++i)
        if (PaneTrimSlashes(TabPath(Saved[i])) == PaneTrimSlashes(Path)) {
            start.Active = i;
            return start;
        }
    if (Saved.size() == 1 && FixedStartPath) {
        start.Lines[0] = line;
        start.Active = 0;
        return start;
    }
    start.Lines << line;
    start.Active = int(start.Lines.size()) - 1;
    return start;
}

bool VisibleAfterClose(int Count)
{
    // The strip shows with two or more tabs: closing one of 3 keeps it, and closing one of 2 hides
    // it.
    return Count - 1 >= 2;
}

QString NearestExisting(const QString &Path, const std::function<bool(const QString &)> &Exists)
{
    QString rest = PaneTrimSlashes(Path);
    // Walks up one element at a time until Exists accepts: "/a/b/c" with only "/a" existing gives
    // "/a". A rejected "/", a relative name with no slash left, or an empty Path gives an empty
    // string.
    while (!rest.isEmpty() && !Exists(rest)) {
        if (rest == QLatin1String("/")) return {};
        const int slash = rest.lastIndexOf(QLatin1Char('/'));
        if (slash < 0) return {};
        rest = slash == 0 ? QStringLiteral("/") : rest.left(slash);
    }
    return rest;
}

QString HistoryCaption(int Index, const QString &Path)
{
    // Indexes below 10 use their digit as the menu accelerator, and larger ones use the character
    // with code 65 plus Index: 2 gives "&2. /home" and 12 gives "&M. /home".
    const QString accel = Index < 10 ? QString::number(Index) : QString(QChar(65 + Index));
    return QLatin1Char('&') + accel + QLatin1String(". ") + Path;
}

} // namespace KVPaneRules
