#pragma once
// What the main-window tests share: two folders with a few files, a private user-data and runtime
// folder, starting the window with its reports collected, and selecting names in a pane. Tests
// reach a group of commands through the window's accessor (w->Nav(), w->Skin() ...).

#include "main/formMain.h"
#include "main/formMainArchive.h"
#include "main/formMainCommands.h"
#include "main/formMainCopy.h"
#include "main/formMainFileTools.h"
#include "main/formMainNav.h"
#include "main/formMainRemote.h"
#include "main/formMainSkin.h"
#include "main/formMainViews.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TKorvabineView;
class TKVToolButton;

namespace KVMainTest {

void touch(const QString &path);
// A file's bytes, or "<missing>" when it cannot be read.
QByteArray readAll(const QString &path);

// left/ (sub/, "a b.txt", "$(NAME).doc", "c.txt"), right/ (r.txt), user/ and run/ (the runtime
// folder, XDG_RUNTIME_DIR while the fixture lives).
struct TMainFixture
{
    QTemporaryDir root;
    QString left, right, user, runtime;
    QByteArray oldRuntime;

    TMainFixture();
    ~TMainFixture();
    QStringList args(const QStringList &more = {}) const;
    // Writes korvabine.ini of the user folder with these lines after a [Window] section.
    void writeIni(const QString &lines) const;
};

// Ends the whole test program with a message when it is not dismissed before the program has used
// Seconds of processor time (an endless device read), or before a minute in which nothing moved
// (a pipe without a writer): a start that hangs on a side file fails the test instead of blocking
// the run, and a loaded machine, which stretches the clock, never trips it.
class TWatchdog
{
public:
    TWatchdog(int Seconds, const QString &What);
    ~TWatchdog();
    TWatchdog(const TWatchdog &) = delete;
    TWatchdog &operator=(const TWatchdog &) = delete;

private:
    std::mutex FLock;
    std::condition_variable FDone;
    bool FDismissed = false;
    std::thread FThread;
};

// Runs start-up; the reports it makes are collected into Boxes instead of shown.
std::unique_ptr<TfMain> start(const QStringList &args, QStringList *boxes = nullptr);
// Starts the window and shows it with a pane area Width pixels wide; null when it does not show.
std::unique_ptr<TfMain> startShown(const TMainFixture &fx, int width = 1018);
TKorvabineView *pane(TfMain &w, int i);
// Shows the root of the archive Archive in the pane; false when the pane does not show it.
bool showArchiveRoot(TKorvabineView *view, const QString &Archive);
// Names of the selected entries of a pane's list, sorted.
QStringList selectedNames(TKorvabineView *view);
// The toolbar button whose command is Command; null when there is none.
TKVToolButton *toolButton(TfMain &w, const QString &command);
void selectNames(TKorvabineView *view, const QStringList &names);
// The programs the window would start are recorded in started (program, then its arguments) instead.
void recordStarts(TfMain &w, QList<QStringList> &started);

} // namespace KVMainTest
