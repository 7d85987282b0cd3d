#pragma once
// A private desktop for tests of the program in a real window: an X server of its own (Xvfb picks
// a free display itself, so runs side by side do not meet), a window manager, a session bus and a
// throwaway home, the program started there, and a person's input sent through the X server
// (xdotool, over XTest). Windows are found by title and checked for the keyboard focus; pictures
// of the screen are read back to see what was drawn. Every wait polls for a state and fails only
// after HangMs without it. Every process started here is ended by its id, with its process group.
//
//   TKVDesktop d;
//   QVERIFY2(d.Start() && d.StartProgram({d.Home() + "/left"}), qPrintable(d.Error()));
//   QVERIFY2(d.Key("F7") && d.WaitWindow("^New Folder$"), qPrintable(d.Error()));
//   QVERIFY2(d.Type("made") && d.Key("Return") && d.WaitFile(d.Home() + "/left/made"), ...);
//   QVERIFY2(d.Clean(), qPrintable(d.Error()));

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct xcb_connection_t;

class TKVDesktop
{
public:
    // How long a wait may go without its state before it fails: generous, for loaded machines
    // and the sanitizer build.
    static constexpr int HangMs = 90000;

    struct TWindow
    {
        quint32 Id = 0;
        QString Title;
        QRect Geometry; // the client area, in screen pixels
        bool Focused = false;
        explicit operator bool() const { return Id != 0; }
    };

    TKVDesktop();
    ~TKVDesktop();
    TKVDesktop(const TKVDesktop &) = delete;
    TKVDesktop &operator=(const TKVDesktop &) = delete;

    // The X server, the window manager and the bus; false with Error() when one cannot start. At
    // Scale 2 the program draws at device pixel ratio 2 on a screen twice as large, so its windows
    // keep their size in its own pixels; geometry, clicks and pictures stay in screen pixels.
    bool Start(int Scale = 1);
    // What went wrong last, with what the desktop showed then.
    QString Error() const { return FError; }
    // The throwaway home; the program's settings live in UserDir() inside it.
    QString Home() const { return FHome; }
    QString UserDir() const { return FHome + QStringLiteral("/user"); }
    // Gives the user folder the shipped default files, as a first start beside the program does,
    // with Changes ("[Section]" and "key=value" lines) made to korvabine.ini. StartProgram does it
    // without changes when the folder has no settings yet.
    bool WriteSettings(const QString &Changes = QString());

    // Sets a variable of the environment the program is started with (after Start).
    void SetEnvironment(const QString &Name, const QString &Value) { FEnv.insert(Name, Value); }
    // Writes a fixture file, making its folders; an executable one is a script the program runs.
    static bool MakeFile(const QString &Path, const QByteArray &Bytes, bool Executable = false);
    // Writes a program that notes the arguments it is given in Mark, one a line; Mark appears
    // whole once it is there.
    static bool MakeNotingProgram(const QString &Path, const QString &Mark);

    // Starts the program (the test build's, or $KV_TEST_PROGRAM) with /userdir: and Arguments and
    // waits for its main window to be mapped with the keyboard focus, and drawn.
    bool StartProgram(const QStringList &Arguments);
    bool ProgramRunning() const;
    QByteArray ProgramLog() const;
    // No sanitizer report in the program's output so far.
    bool Clean();

    // Input as a person gives it, to the window that has the focus: xdotool key names separated by
    // spaces ("ctrl+shift+r", "Return"), or text typed as it stands. Fails when no window of the
    // program has the focus, so a key never goes nowhere unnoticed.
    bool Key(const QString &Keys);
    // Keys through the menus, as a person waits for each menu to show before the next key: every
    // key but the last opens one more menu level ("alt+n c z").
    bool MenuKeys(const QString &Keys);
    bool Type(const QString &Text);
    // A click at Point of Window's client area; a double click there.
    bool Click(const TWindow &Window, const QPoint &Point);
    bool DoubleClick(const TWindow &Window, const QPoint &Point);
    // Parks the pointer where it covers nothing of the program.
    bool ParkPointer();

    // The program's mapped top-level windows, the largest first.
    QList<TWindow> Windows();
    TWindow MainWindow();
    TWindow FocusedWindow();
    // The program's mapped pop-up menus (override-redirect windows), in stacking order, the top
    // one last.
    QList<TWindow> Menus();
    int OpenMenus() { return int(Menus().size()); }
    // Until a window of the program whose title matches is mapped and has the keyboard focus.
    bool WaitWindow(const QString &TitleRegex, TWindow *Found = nullptr);
    // Until no mapped window of the program has a matching title.
    bool WaitGone(const QString &TitleRegex);

    // The screen's pixels in Area (screen pixels).
    QImage Grab(const QRect &Area);
    // Until two pictures of Area taken one after the other are the same; returns that picture.
    QImage GrabStill(const QRect &Area);
    // Until Area shows text or pictures (a window may be mapped before it is drawn), then as
    // GrabStill; a null picture, with Error(), when it never does.
    QImage GrabDrawn(const QRect &Area);
    // Until Area differs from From (input given just before has been drawn), then as GrabStill;
    // a null picture, with Error(), when it never does.
    QImage GrabChanged(const QRect &Area, const QImage &From);
    // The rows of Area that the keys Step change and the keys Undo put back, the same way in each of
    // Rounds rounds, as bands of consecutive rows, top first. What another program changes meanwhile
    // (the free space of a disk being written, read again as the pane is drawn anew) does not come
    // out the same every time, and is left out. Done: the picture after the last step. Empty, with
    // Error(), when a step or its undoing is not drawn.
    QList<QPair<int, int>> StepBands(const QRect &Area, const QString &Step, const QString &Undo,
                                     int Rounds = 3, QImage *Done = nullptr);
    // Saves the whole screen as Name.png in the desktop's folder and returns the file.
    QString Shot(const QString &Name);

    // Until Check holds; false with Error() (and a picture of the screen) after Limit without it,
    // or at once when the program has ended.
    bool WaitFor(const std::function<bool()> &Check, const QString &What, int Limit = HangMs);
    bool WaitFile(const QString &Path);
    // Until the program has ended by itself, with exit code 0.
    bool WaitEnded();

private:
    static QString ProgramPath();
    bool Fail(const QString &Why);
    bool StartProcess(QProcess &Process, const QString &Program, const QStringList &Arguments,
                      const QString &LogName);
    void StopProcess(QProcess &Process);
    bool Run(const QString &Program, const QStringList &Arguments);
    bool FocusOnProgram();
    QString Describe();
    quint32 Atom(const char *Name);
    QByteArray Property(quint32 Window, quint32 Property, quint32 Type);

    QString FRoot, FHome, FRuntime, FError;
    QString FDisplay;
    QRect FScreen;
    QProcessEnvironment FEnv;
    QProcess FServer, FBus, FWindowManager, FProgram;
    xcb_connection_t *FConnection = nullptr;
    quint32 FRootWindow = 0;
    int FShots = 0;
    bool FProgramStarted = false;
};
