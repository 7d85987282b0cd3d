/*
 * Builds a private X desktop for window tests: an Xvfb server, a session bus and openbox, each
 * started in the per-instance folder with a scrubbed environment. It then starts the program under
 * test there, drives it with xdotool and reads its windows, menus and pixels back over one xcb
 * connection. Start must succeed first, because it fills FEnv, FDisplay, FConnection and
 * FRootWindow, which every later call relies on. StartProgram fills FProgram, which Windows, Menus
 * and WaitFor watch. Most waits go through WaitFor, which polls a check and on failure stores
 * FError through Fail, with a screenshot and a list of the windows.
 */
#include "support/KVDesktop.h"

#include "support/KVTestWatchdog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// Screen size in the program's own pixels: its first start takes two thirds of it.
constexpr int ScreenWidth = 1280;
// At Scale 2, Start doubles both sides, so Xvfb gets a 2560x1920 screen.
constexpr int ScreenHeight = 960;

// xcb replies are allocated with malloc and must be released with free; TReply owns one and frees
// it when it goes out of scope.
template <typename T> struct TFree
{
    void operator()(T *P) const { std::free(P); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree<T>>;

QString Tail(const QByteArray &Bytes, int Lines)
{
    QList<QByteArray> lines = Bytes.split('\n');
    if (lines.size() > Lines) lines = lines.mid(lines.size() - Lines);
    return QString::fromUtf8(lines.join('\n'));
}

// The first line a starting server writes (its display, its address); empty when none comes.
QByteArray FirstLine(QProcess &Process)
{
    // Output is gathered in 200 ms waits until a newline arrives, HangMs passes or the process
    // stops running; anything after the first newline is dropped.
    QByteArray text;
    QElapsedTimer clock;
    clock.start();
    while (!text.contains('\n') && clock.elapsed() < TKVDesktop::HangMs &&
           Process.state() == QProcess::Running)
        if (Process.waitForReadyRead(200)) text += Process.readAllStandardOutput();
    return text.contains('\n') ? text.left(text.indexOf('\n')).trimmed() : QByteArray();
}

} // namespace

TKVDesktop::TKVDesktop() = default;

// The clients (program, window manager, bus) are ended first, then the xcb connection is closed,
// and only then the X server they were all connected to. The runtime folder under /tmp is removed,
// but FRoot is kept.
TKVDesktop::~TKVDesktop()
{
    StopProcess(FProgram);
    StopProcess(FWindowManager);
    StopProcess(FBus);
    if (FConnection) xcb_disconnect(FConnection);
    StopProcess(FServer);
    if (!FRuntime.isEmpty()) QDir(FRuntime).removeRecursively();
}

// Records only the latest reason, overwriting any earlier one, and returns false so callers can
// write "return Fail(...)".
bool TKVDesktop::Fail(const QString &Why)
{
    // A step that gave up moves the test on as much as one that ended well.
    KVTestMoved();
    FError = Why;
    return false;
}

bool TKVDesktop::Start(int Scale)
{
    // Screen pixels: at Scale 1 this is 1280x960.
    FScreen = QRect(0, 0, ScreenWidth * Scale, ScreenHeight * Scale);
    // All four tools are checked before any folder or process is made, so a missing one leaves
    // nothing behind.
    for (const char *tool : {"Xvfb", "openbox", "dbus-daemon", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return Fail(QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                            .arg(QString::fromLatin1(tool)));
    // A folder of its own in the test's folder, kept after the run for its logs and pictures.
    static int desktops = 0;
    // The counter is per process, so a second desktop in the same test run gets desktop-2.
    // Removing the folder first clears what an earlier run left there.
    FRoot = QDir::current().absoluteFilePath(QStringLiteral("desktop-%1").arg(++desktops));
    QDir(FRoot).removeRecursively();
    FHome = FRoot + QStringLiteral("/home");
    // Every folder the environment below points into (HOME, the XDG homes and TMPDIR) must exist
    // before any process starts.
    for (const char *sub : {"/user", "/.config", "/.local/share", "/.cache", "/.local/state", "/tmp"})
        if (!QDir().mkpath(FHome + QLatin1String(sub)))
            return Fail(QStringLiteral("cannot make ") + FHome + sub);
    // Socket names are short: the runtime folder lives under /tmp, not in the build tree.
    QByteArray runtime = "/tmp/kvdesk-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why the writable data() is passed; it returns
    // null on failure.
    if (!::mkdtemp(runtime.data())) return Fail(QStringLiteral("no runtime folder"));
    FRuntime = QString::fromLocal8Bit(runtime);

    // The server picks a free display itself and writes its number.
    FServer.setStandardErrorFile(FRoot + QStringLiteral("/xvfb.log"));
    // A new session makes the server its own process group leader, so StopProcess can signal the
    // whole group by its id.
    FServer.setChildProcessModifier([] { ::setsid(); });
    // "-displayfd 1" makes Xvfb write the display number it chose to its standard output, which
    // FirstLine reads below.
    FServer.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"), QStringLiteral("-nocursor"), QStringLiteral("-screen"),
                   QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(FScreen.width()).arg(FScreen.height())});
    if (!FServer.waitForStarted(HangMs)) return Fail(QStringLiteral("Xvfb did not start"));
    const QByteArray number = FirstLine(FServer);
    if (number.isEmpty()) return Fail(QStringLiteral("Xvfb told no display"));
    // A reported "1" becomes the display name ":1".
    FDisplay = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    // xcb_connect reports failure through xcb_connection_has_error rather than by returning null.
    FConnection = xcb_connect(FDisplay.toLatin1().constData(), nullptr);
    if (const int error = xcb_connection_has_error(FConnection)) {
        // Say what stood in the way: a server that died, or another one answering on that number.
        QString server = QStringLiteral("the server still runs");
        // Waits up to one second to learn whether the server itself has ended, and how.
        if (FServer.waitForFinished(1000))
            server = FServer.exitStatus() == QProcess::CrashExit
                         ? QStringLiteral("the server was killed")
                         : QStringLiteral("the server ended with exit %1").arg(FServer.exitCode());
        QFile log(FRoot + QStringLiteral("/xvfb.log"));
        // Up to the last five lines of the server's own log, appended only when they are not
        // blank.
        const QString said = log.open(QIODevice::ReadOnly) ? Tail(log.readAll(), 5) : QString();
        return Fail(QStringLiteral("cannot reach %1 (connection error %2; %3)%4")
                        .arg(FDisplay)
                        .arg(error)
                        .arg(server, said.trimmed().isEmpty() ? QString() : QLatin1Char('\n') + said));
    }
    // The root window of the first screen, which is the only one Xvfb was given.
    FRootWindow = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;

    // Nothing of the calling session reaches the desktop: its bus, its scale, its platform.
    FEnv = QProcessEnvironment::systemEnvironment();
    // keys() returns a copy, so removing entries from FEnv inside this loop is fine.
    for (const QString &name : FEnv.keys())
        if (name.startsWith(QLatin1String("QT_")) || name.startsWith(QLatin1String("XDG_")) ||
            name.startsWith(QLatin1String("DBUS_")) || name.startsWith(QLatin1String("LC_")) ||
            name == QLatin1String("WAYLAND_DISPLAY") || name == QLatin1String("SESSION_MANAGER") ||
            name == QLatin1String("DESKTOP_SESSION") || name == QLatin1String("KV_TEST_SHOTS"))
            FEnv.remove(name);
    // All per-user paths point into the throwaway home or the runtime folder, so nothing is read
    // from or written to the caller's home.
    FEnv.insert(QStringLiteral("DISPLAY"), FDisplay);
    FEnv.insert(QStringLiteral("HOME"), FHome);
    FEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome + QStringLiteral("/.config"));
    FEnv.insert(QStringLiteral("XDG_DATA_HOME"), FHome + QStringLiteral("/.local/share"));
    FEnv.insert(QStringLiteral("XDG_CACHE_HOME"), FHome + QStringLiteral("/.cache"));
    FEnv.insert(QStringLiteral("XDG_STATE_HOME"), FHome + QStringLiteral("/.local/state"));
    FEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), FRuntime);
    FEnv.insert(QStringLiteral("TMPDIR"), FHome + QStringLiteral("/tmp"));
    FEnv.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // QT_SCALE_FACTOR is set only for Scale other than 1, so at Scale 1 the program runs unscaled.
    if (Scale != 1) FEnv.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(Scale));
    // Leaks at exit are the unit tests' business; a sanitizer error ends the program here.
    FEnv.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    // These reach each process started afterwards, because StartProcess and Run both hand FEnv to
    // the child.
    FEnv.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("print_stacktrace=1:halt_on_error=1"));

    // Only standard error goes to a file: StartProcess gets an empty log name here, so standard
    // output stays a pipe that FirstLine can read.
    FBus.setStandardErrorFile(FRoot + QStringLiteral("/bus.log"));
    if (!StartProcess(
            FBus, QStringLiteral("dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")},
            QString()))
        return false;
    // With --print-address=1 the bus writes its address as the first line of its standard output.
    const QByteArray address = FirstLine(FBus);
    if (address.isEmpty()) return Fail(QStringLiteral("the session bus told no address"));
    FEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(address.trimmed()));

    // openbox is started after DBUS_SESSION_BUS_ADDRESS is in FEnv, so it inherits the private
    // bus.
    if (!StartProcess(FWindowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
                      QStringLiteral("openbox.log")))
        return false;
    // The window manager announces itself on the root window.
    return WaitFor(
        [this] {
            // Start succeeds only once this property is non-empty; an atom that cannot be interned
            // comes back as 0.
            return !Property(FRootWindow, Atom("_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW).isEmpty();
        },
        QStringLiteral("the window manager"));
}

// FEnv is copied at the time of the call, so SetEnvironment must come before the StartProgram it
// should affect.
bool TKVDesktop::StartProcess(QProcess &Process, const QString &Program, const QStringList &Arguments,
                              const QString &LogName)
{
    Process.setProcessEnvironment(FEnv);
    Process.setWorkingDirectory(FHome);
    // With a log name, both output channels go to that file; without one, output stays readable
    // from the QProcess.
    if (!LogName.isEmpty()) {
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.setStandardOutputFile(FRoot + QLatin1Char('/') + LogName);
    }
    // A group of its own, so that what it starts in turn is ended with it.
    Process.setChildProcessModifier([] { ::setsid(); });
    Process.start(Program, Arguments);
    if (!Process.waitForStarted(HangMs)) return Fail(Program + QStringLiteral(" did not start"));
    return true;
}

// Does nothing for a process that never started or has already ended.
void TKVDesktop::StopProcess(QProcess &Process)
{
    if (Process.state() == QProcess::NotRunning) return;
    // Because each child called setsid, its id is also its group id, and kill(-id) reaches
    // everything it started.
    const pid_t group = pid_t(Process.processId());
    ::kill(-group, SIGTERM);
    // Five seconds for SIGTERM, then SIGKILL and up to five seconds more.
    if (!Process.waitForFinished(5000)) {
        ::kill(-group, SIGKILL);
        Process.waitForFinished(5000);
    }
}

// Runs a short helper to completion. A timeout, a crash or a non-zero exit counts as failure, and
// the helper's merged output goes into the message.
bool TKVDesktop::Run(const QString &Program, const QStringList &Arguments)
{
    QProcess p;
    p.setProcessEnvironment(FEnv);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program, Arguments);
    if (!p.waitForFinished(HangMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return Fail(Program + QLatin1Char(' ') + Arguments.join(QLatin1Char(' ')) +
                    QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()));
    return true;
}

bool TKVDesktop::WriteSettings(const QString &Changes)
{
    // The shipped defaults sit in a "default" folder beside the program: "/b/korvabine" has its
    // file name dropped to "/b" and becomes "/b/default".
    const QDir defaults(ProgramPath().section(QLatin1Char('/'), 0, -2) + QStringLiteral("/default"));
    for (const QString &name : defaults.entryList(QDir::Files)) {
        // QFile::copy does not overwrite an existing file, so the old copy is removed first.
        QFile::remove(UserDir() + QLatin1Char('/') + name);
        if (!QFile::copy(defaults.filePath(name), UserDir() + QLatin1Char('/') + name))
            return Fail(QStringLiteral("cannot copy ") + defaults.filePath(name));
    }
    // korvabine.ini is UTF-16 with a byte-order mark and CR LF line ends.
    QFile ini(UserDir() + QStringLiteral("/korvabine.ini"));
    // Opened for reading and then rewriting in place through the same handle.
    if (!ini.open(QIODevice::ReadWrite)) return Fail(QStringLiteral("no default korvabine.ini"));
    const QByteArray raw = ini.readAll();
    // raw.size() / 2 UTF-16 code units are read. The byte-order mark is dropped and CR removed, so
    // lines split on LF alone.
    QStringList lines =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2)
            .remove(QChar(0xFEFF))
            .remove(QLatin1Char('\r'))
            .split(QLatin1Char('\n'));
    QString section;
    // A "[Section]" line only selects the section for the key lines after it, and appends the
    // header at the end when the file lacks it.
    for (const QString &change : Changes.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (change.startsWith(QLatin1Char('['))) {
            section = change;
            if (!lines.contains(section)) lines << section;
            continue;
        }
        // "a=1" gives the prefix "a=", so a key matches only when the "=" follows it directly.
        const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        qsizetype at = lines.indexOf(section) + 1;
        // The scan stops at the next section header or at the first line with this key.
        while (at < lines.size() && !lines.at(at).startsWith(QLatin1Char('[')) &&
               !lines.at(at).startsWith(key))
            ++at;
        // An existing key is replaced, otherwise the line goes at the end of the section. From
        // "[A]", "x=1", "[B]", the changes "[A]" and "y=2" insert "y=2" at index 2, before "[B]".
        if (at < lines.size() && lines.at(at).startsWith(key))
            lines[at] = change;
        else
            lines.insert(at, change);
    }
    // The mark and CR LF line ends removed above are put back.
    const QString text = QChar(0xFEFF) + lines.join(QStringLiteral("\r\n"));
    // The old contents are cut away before the new text is written over them.
    ini.resize(0);
    // Writes the UTF-16 code units as stored in memory, two bytes each.
    ini.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return true;
}

bool TKVDesktop::MakeFile(const QString &Path, const QByteArray &Bytes, bool Executable)
{
    QFile f(Path);
    // Fails when the folder cannot be made, the file cannot be opened, or fewer bytes than given
    // were written.
    if (!QDir().mkpath(QFileInfo(Path).absolutePath()) ||
        !f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
        return false;
    // Only the owner gets permissions, with execute added just for scripts.
    QFileDevice::Permissions mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (Executable) mode |= QFileDevice::ExeOwner;
    return f.setPermissions(mode);
}

bool TKVDesktop::MakeNotingProgram(const QString &Path, const QString &Mark)
{
    // The path is converted to the local 8-bit encoding because it goes into the script's bytes.
    const QByteArray to = QFile::encodeName(Mark);
    // The script writes to Mark.part and then renames it to Mark, so a waiter such as WaitFile
    // never sees a half-written file.
    return MakeFile(
        Path, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + to + ".part'\nmv '" + to + ".part' '" + to + "'\n",
        true);
}

QString TKVDesktop::ProgramPath()
{
    const QString program = qEnvironmentVariable("KV_TEST_PROGRAM");
    // KV_PROGRAM_DIR is a compile-time macro; $KV_TEST_PROGRAM takes precedence when set and
    // non-empty.
    return program.isEmpty() ? QStringLiteral(KV_PROGRAM_DIR "/korvabine") : program;
}

bool TKVDesktop::StartProgram(const QStringList &Arguments)
{
    const QString program = ProgramPath();
    if (!QFileInfo(program).isExecutable()) return Fail(program + QStringLiteral(" is not built"));
    // Settings are written only when the user folder has no korvabine.ini yet, so a test's earlier
    // WriteSettings(Changes) is kept.
    if (!QFileInfo::exists(UserDir() + QStringLiteral("/korvabine.ini")) && !WriteSettings()) return false;
    // /userdir: always comes first, ahead of the test's own arguments.
    if (!StartProcess(FProgram, program, QStringList{QStringLiteral("/userdir:") + UserDir()} + Arguments,
                      QStringLiteral("program.log")))
        return false;
    // Set after the start succeeds: from then on WaitFor fails at once when the program ends.
    FProgramStarted = true;
    // A window is mapped before it is first drawn, the later the busier the machine: a picture
    // taken before would not show the program at all.
    return WaitFor(
               [this] {
                   // MainWindow is the largest mapped window, and the wait needs that very window
                   // to hold the focus.
                   const TWindow main = MainWindow();
                   return main && main.Focused;
               },
               QStringLiteral("the main window, mapped and focused")) &&
           !GrabDrawn(MainWindow().Geometry).isNull();
}

// Also true while the program is still starting.
bool TKVDesktop::ProgramRunning() const
{
    return FProgram.state() != QProcess::NotRunning;
}

// Empty when the log does not exist yet, such as before StartProgram.
QByteArray TKVDesktop::ProgramLog() const
{
    QFile f(FRoot + QStringLiteral("/program.log"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Markers are tried in list order, and the first one found ends the check, with up to 3000 bytes
// of the log from where it appears.
bool TKVDesktop::Clean()
{
    const QByteArray log = ProgramLog();
    for (const char *mark : {"ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer"})
        if (const qsizetype at = log.indexOf(mark); at >= 0)
            return Fail(QStringLiteral("sanitizer report:\n") + QString::fromUtf8(log.mid(at, 3000)));
    return true;
}

// Any mapped window of the program counts, not only the main one.
bool TKVDesktop::FocusOnProgram()
{
    return WaitFor([this] { return bool(FocusedWindow()); },
                   QStringLiteral("a window of the program with the focus"));
}

bool TKVDesktop::Key(const QString &Keys)
{
    if (!FocusOnProgram()) return false;
    // Each space-separated name becomes its own argument, so "ctrl+a Return" sends two key
    // presses.
    return Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + Keys.split(QLatin1Char(' ')));
}

// Menus are counted before each key. Every key but the last must then raise that count: for "alt+n
// c z", alt+n must take it above 0, c above 1, and z is not waited on.
bool TKVDesktop::MenuKeys(const QString &Keys)
{
    const QStringList keys = Keys.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const int before = OpenMenus();
        if (!Key(keys[i])) return false;
        if (i + 1 < keys.size() &&
            !WaitFor([&] { return OpenMenus() > before; }, QStringLiteral("a menu after ") + keys[i]))
            return false;
    }
    return true;
}

bool TKVDesktop::Type(const QString &Text)
{
    if (!FocusOnProgram()) return false;
    // "--" keeps text that starts with "-" from being read as an option; 20 ms pass between
    // characters.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                           QStringLiteral("20"), QStringLiteral("--"), Text});
}

bool TKVDesktop::Click(const TWindow &Window, const QPoint &Point)
{
    // Geometry's top left is the client area's origin on the root window, so Point is relative to
    // the client area.
    const QPoint at = Window.Geometry.topLeft() + Point;
    // --sync makes the move wait until the pointer has arrived, so the click lands at the new
    // spot.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                           QString::number(at.x()), QString::number(at.y())}) &&
           Run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

bool TKVDesktop::DoubleClick(const TWindow &Window, const QPoint &Point)
{
    const QPoint at = Window.Geometry.topLeft() + Point;
    // The two clicks are 60 ms apart.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                           QString::number(at.x()), QString::number(at.y())}) &&
           Run(QStringLiteral("xdotool"),
               {QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("1")});
}

bool TKVDesktop::ParkPointer()
{
    // right() and bottom() are the last pixel, 1279,959 at Scale 1.
    return Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(FScreen.right()),
                                           QString::number(FScreen.bottom())});
}

quint32 TKVDesktop::Atom(const char *Name)
{
    // only_if_exists is 0, so a name not yet known to the server is created.
    const TReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        FConnection, xcb_intern_atom(FConnection, 0, uint16_t(qstrlen(Name)), Name), nullptr));
    // 0 when the server gave no reply.
    return reply ? reply->atom : 0;
}

QByteArray TKVDesktop::Property(quint32 Window, quint32 Property, quint32 Type)
{
    // Up to 1 << 16 units of 32 bits are asked for (the length counts 4-byte units), starting at
    // offset 0.
    const TReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, Window, Property, Type, 0, 1 << 16), nullptr));
    // A missing property comes back with type None and is returned as empty, the same as a failed
    // request.
    if (!reply || reply->type == XCB_NONE) return {};
    return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
                      xcb_get_property_value_length(reply.get()));
}

QList<TKVDesktop::TWindow> TKVDesktop::Windows()
{
    QList<TWindow> found;
    // Empty without a connection, or when the program has not started or has ended.
    if (!FConnection || FProgram.state() == QProcess::NotRunning) return found;
    const qint64 pid = FProgram.processId();
    // The top-level window that holds the keyboard focus, if any.
    quint32 focus = 0;
    if (const TReply<xcb_get_input_focus_reply_t> f(
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
        f)
        focus = f->focus;
    QList<quint32> focusChain;
    // Walks from the focus window up through its parents to the root, so a client counts as
    // focused when a window inside it holds the focus. A focus of None or PointerRoot stops the
    // walk at once.
    for (quint32 w = focus; w > XCB_INPUT_FOCUS_POINTER_ROOT && w != FRootWindow;) {
        focusChain << w;
        const TReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, w), nullptr));
        if (!tree) break;
        w = tree->parent;
    }
    // The window manager's list of managed clients, packed as 32-bit window ids.
    const QByteArray list = Property(FRootWindow, Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const quint32 pidAtom = Atom("_NET_WM_PID");
    const quint32 nameAtom = Atom("_NET_WM_NAME");
    const quint32 utf8 = Atom("UTF8_STRING");
    // Steps four bytes at a time; a trailing partial id is ignored.
    for (qsizetype i = 0; i + 4 <= list.size(); i += 4) {
        const quint32 id = *reinterpret_cast<const quint32 *>(list.constData() + i);
        const QByteArray owner = Property(id, pidAtom, XCB_ATOM_CARDINAL);
        // Only windows whose _NET_WM_PID equals the program's process id are kept.
        if (owner.size() < 4 || *reinterpret_cast<const quint32 *>(owner.constData()) != quint32(pid))
            continue;
        const TReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, id), nullptr));
        // Unmapped windows, and windows mapped under an unmapped parent, are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const TReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, id), nullptr));
        // The window manager reparents clients into frames, so geometry's x and y are relative to
        // the frame; translating (0,0) to the root gives the client's position on the screen.
        const TReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            FConnection, xcb_translate_coordinates(FConnection, id, FRootWindow, 0, 0), nullptr));
        if (!geometry || !origin) continue;
        TWindow w;
        w.Id = id;
        QByteArray title = Property(id, nameAtom, utf8);
        // Falls back to the older WM_NAME in STRING when there is no UTF-8 _NET_WM_NAME.
        if (title.isEmpty()) title = Property(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        w.Title = QString::fromUtf8(title);
        w.Geometry = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        w.Focused = focusChain.contains(id);
        found << w;
    }
    // Largest area first; equal areas keep their order in the client list.
    std::stable_sort(found.begin(), found.end(), [](const TWindow &A, const TWindow &B) {
        return qint64(A.Geometry.width()) * A.Geometry.height() >
               qint64(B.Geometry.width()) * B.Geometry.height();
    });
    return found;
}

TKVDesktop::TWindow TKVDesktop::MainWindow()
{
    const QList<TWindow> all = Windows();
    // An empty TWindow has Id 0 and tests false.
    return all.isEmpty() ? TWindow() : all.first();
}

TKVDesktop::TWindow TKVDesktop::FocusedWindow()
{
    // Only the first focused window is returned, in largest-first order.
    for (const TWindow &w : Windows())
        if (w.Focused) return w;
    return {};
}

QList<TKVDesktop::TWindow> TKVDesktop::Menus()
{
    QList<TWindow> menus;
    // Same guard as Windows: no menus without a connection or a running program.
    if (!FConnection || FProgram.state() == QProcess::NotRunning) return menus;
    // Root's children come back in stacking order from bottom to top, which gives the list its
    // top-last order.
    const TReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, FRootWindow), nullptr));
    if (!tree) return menus;
    const quint32 pidAtom = Atom("_NET_WM_PID");
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const TReply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            FConnection, xcb_get_window_attributes(FConnection, children[i]), nullptr));
        // Pop-up menus bypass the window manager, so they are direct children of the root with
        // override-redirect set and never appear in the client list.
        if (!attributes || !attributes->override_redirect || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        const QByteArray owner = Property(children[i], pidAtom, XCB_ATOM_CARDINAL);
        if (owner.size() < 4 ||
            *reinterpret_cast<const quint32 *>(owner.constData()) != quint32(FProgram.processId()))
            continue;
        const TReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, children[i]), nullptr));
        if (!geometry) continue;
        TWindow menu;
        menu.Id = children[i];
        // As children of the root, their x and y are already screen positions.
        menu.Geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
        menus << menu;
    }
    return menus;
}

bool TKVDesktop::WaitWindow(const QString &TitleRegex, TWindow *Found)
{
    // The pattern is unanchored unless it anchors itself, so "Copy" also matches "Copy files".
    const QRegularExpression title(TitleRegex);
    return WaitFor(
        [&] {
            for (const TWindow &w : Windows())
                if (w.Focused && title.match(w.Title).hasMatch()) {
                    // Found is written only on success.
                    if (Found) *Found = w;
                    return true;
                }
            return false;
        },
        QStringLiteral("a window \"%1\" mapped with the keyboard focus").arg(TitleRegex));
}

bool TKVDesktop::WaitGone(const QString &TitleRegex)
{
    const QRegularExpression title(TitleRegex);
    return WaitFor(
        [&] {
            // Focus does not matter here. Once the program has ended, Windows is empty and the
            // check passes before WaitFor looks for the program's end.
            for (const TWindow &w : Windows())
                if (title.match(w.Title).hasMatch()) return false;
            return true;
        },
        QStringLiteral("no window \"%1\"").arg(TitleRegex));
}

QImage TKVDesktop::Grab(const QRect &Area)
{
    // Clipped to the screen first; an area wholly outside gives a null image.
    const QRect area = Area.intersected(FScreen);
    if (area.isEmpty() || !FConnection) return {};
    const TReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        FConnection,
        xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, FRootWindow, int16_t(area.x()),
                      int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr));
    // A 100x50 area needs at least 20000 bytes; a shorter reply gives a null image.
    if (!reply || xcb_get_image_data_length(reply.get()) < area.width() * area.height() * 4) return {};
    // Depth 24 comes as 32 bits a pixel, blue first: the layout of RGB32.
    return QImage(xcb_get_image_data(reply.get()), area.width(), area.height(), area.width() * 4,
                  QImage::Format_RGB32)
        .copy();
}

QImage TKVDesktop::GrabStill(const QRect &Area)
{
    // Each check sleeps 100 ms and compares a new grab with the previous one, on top of WaitFor's
    // own 50 ms pause.
    QImage last = Grab(Area);
    QImage still;
    WaitFor(
        [&] {
            QThread::msleep(100);
            const QImage now = Grab(Area);
            if (now == last) still = now;
            last = now;
            return !still.isNull();
        },
        QStringLiteral("a still picture"));
    // Null when WaitFor gives up.
    return still;
}

QImage TKVDesktop::GrabDrawn(const QRect &Area)
{
    QImage drawn;
    // Each try takes a still picture first, so a half-finished repaint is not judged.
    const bool found = WaitFor(
        [&] {
            drawn = GrabStill(Area);
            // Plain fills have a colour or two; text is drawn in many shades.
            QSet<QRgb> colours;
            // Counting stops once more than 8 distinct colours are seen; the row loop checks this
            // after each row.
            for (int y = 0; y < drawn.height() && colours.size() <= 8; ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    colours.insert(drawn.pixel(x, y));
            return colours.size() > 8;
        },
        QStringLiteral("a drawn picture"));
    return found ? drawn : QImage();
}

QImage TKVDesktop::GrabChanged(const QRect &Area, const QImage &From)
{
    // Waits for any difference from From, then for the area to settle.
    if (!WaitFor([&] { return Grab(Area) != From; }, QStringLiteral("a change on the screen"))) return {};
    return GrabStill(Area);
}

QList<QPair<int, int>> TKVDesktop::StepBands(const QRect &Area, const QString &Step, const QString &Undo,
                                             int Rounds, QImage *Done)
{
    // Each round's pictures before the step, after it and after its undoing.
    QList<std::array<QImage, 3>> rounds;
    // Each round grabs a still picture, presses Step, waits for a change, presses Undo and waits
    // for another change.
    for (int round = 0; round < Rounds; ++round) {
        std::array<QImage, 3> seen;
        seen[0] = GrabStill(Area);
        if (seen[0].isNull() || !Key(Step)) return {};
        seen[1] = GrabChanged(Area, seen[0]);
        if (seen[1].isNull() || !Key(Undo)) return {};
        seen[2] = GrabChanged(Area, seen[1]);
        if (seen[2].isNull()) return {};
        // Every picture must have the first round's size, or the pixel comparison below would read
        // past smaller images.
        if (seen[1].size() != seen[0].size() || seen[2].size() != seen[0].size() ||
            (!rounds.isEmpty() && seen[0].size() != rounds.first()[0].size())) {
            Fail(QStringLiteral("the window changed its size while %1 and %2 were pressed").arg(Step, Undo));
            return {};
        }
        rounds.append(seen);
    }
    if (rounds.isEmpty()) return {};
    // The after-step picture of the last round.
    if (Done) *Done = rounds.last()[1];
    // A pixel of the step is drawn the same by every step and put back the same by every undoing.
    // What another program changes (a free space read again as a step draws the pane anew) takes
    // another value from round to round.
    const QImage &before = rounds.first()[0], &done = rounds.first()[1];
    // A pixel counts when the first step changed it and every round saw the same before,
    // after-step and after-undo values as the first round.
    const auto stepped = [&](int X, int Y) {
        const QRgb was = before.pixel(X, Y), now = done.pixel(X, Y);
        if (now == was) return false;
        for (const auto &[b, d, u] : rounds)
            if (b.pixel(X, Y) != was || d.pixel(X, Y) != now || u.pixel(X, Y) != was) return false;
        return true;
    };
    QList<QPair<int, int>> bands;
    // Rows with any such pixel are merged into bands of consecutive rows: rows 10, 11, 12 and 20
    // give (10,12) and (20,20).
    for (int y = 0; y < before.height(); ++y) {
        bool row = false;
        for (int x = 0; x < before.width() && !row; ++x)
            row = stepped(x, y);
        if (!row) continue;
        if (!bands.isEmpty() && bands.last().second == y - 1)
            bands.last().second = y;
        else
            bands.append({y, y});
    }
    return bands;
}

QString TKVDesktop::Shot(const QString &Name)
{
    // The path is returned even when the grab is null and nothing was saved.
    const QString file = FRoot + QLatin1Char('/') + Name + QStringLiteral(".png");
    Grab(FScreen).save(file);
    return file;
}

QString TKVDesktop::Describe()
{
    QStringList lines;
    for (const TWindow &w : Windows())
        lines << QStringLiteral("  window \"%1\" at %2,%3 %4x%5%6")
                     .arg(w.Title)
                     .arg(w.Geometry.x())
                     .arg(w.Geometry.y())
                     .arg(w.Geometry.width())
                     .arg(w.Geometry.height())
                     .arg(w.Focused ? QStringLiteral(", focused") : QString());
    // Always at least one line, so a failure message never ends in a blank list.
    if (lines.isEmpty()) lines << QStringLiteral("  no window of the program is mapped");
    return lines.join(QLatin1Char('\n'));
}

bool TKVDesktop::WaitFor(const std::function<bool()> &Check, const QString &What, int Limit)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The check is tried before anything else, so a state already present passes at once.
        if (Check()) {
            KVTestMoved();
            return true;
        }
        // The program's end is seen at once, with what it said last.
        if (FProgramStarted && (FProgram.state() == QProcess::NotRunning || FProgram.waitForFinished(0)))
            return Fail(QStringLiteral("waiting for %1: the program ended (exit %2)\n%3")
                            .arg(What)
                            .arg(FProgram.exitCode())
                            .arg(Tail(ProgramLog(), 40)));
        // The limit is reported in whole seconds: 90000 ms shows as 90 s.
        if (clock.elapsed() > Limit) {
            // Shots are numbered per desktop, fail-1, fail-2 and so on, and are never overwritten
            // within one run.
            const QString shot = Shot(QStringLiteral("fail-%1").arg(++FShots));
            return Fail(QStringLiteral("no %1 after %2 s\n%3\n  screen: %4")
                            .arg(What)
                            .arg(Limit / 1000)
                            .arg(Describe(), shot));
        }
        // Lets the test's own Qt objects run between checks.
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
}

bool TKVDesktop::WaitFile(const QString &Path)
{
    // The path doubles as the description in the failure message.
    return WaitFor([&Path] { return QFileInfo::exists(Path); }, Path);
}

bool TKVDesktop::WaitEnded()
{
    QElapsedTimer clock;
    clock.start();
    // Waits in 100 ms steps for up to HangMs. This does not go through WaitFor, whose early
    // failure on the program's end would defeat this wait.
    while (!FProgram.waitForFinished(100))
        if (FProgram.state() == QProcess::NotRunning || clock.elapsed() > HangMs) break;
    if (FProgram.state() != QProcess::NotRunning) {
        const QString shot = Shot(QStringLiteral("fail-%1").arg(++FShots));
        return Fail(QStringLiteral("the program did not end after %1 s\n%2\n  screen: %3")
                        .arg(HangMs / 1000)
                        .arg(Describe(), shot));
    }
    // A crash, or a normal exit with a non-zero code, fails and is reported with the last 40 lines
    // of the log.
    if (FProgram.exitStatus() != QProcess::NormalExit || FProgram.exitCode() != 0)
        return Fail(QStringLiteral("the program ended with exit %1\n%2")
                        .arg(FProgram.exitCode())
                        .arg(Tail(ProgramLog(), 40)));
    return true;
}
