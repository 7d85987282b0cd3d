#pragma once
// Options commands: the preferences dialog with Apply and the update
// check (from the Help menu, and a few seconds after every show of the window while the option is
// on), with the menu bar's "New Update Available" button it may show.

#include "main/KVMainServicesIntf.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace Kvfilelistview {
class TKVFileColorMap;
}

class TKVOptionsCommands : public QObject
{
public:
    explicit TKVOptionsCommands(IKVMainServices &Main);

    void miOptionsClick();
    void miCheckUpdateClick();
    // AutoCheck: the start-up check, which only ever shows the button. False when none started.
    bool CheckUpdate(bool AutoCheck);
    // The window was shown: the start-up check follows after UpdateCheckDelayMs when it is on.
    void FormShow();
    void UpdateCheckTimerTick();
    void tbNewUpdateAvailableClick();

    // The function-key page's editor: the function-key command editor over Owner; true on OK with
    // Name and Command replaced by what it returned.
    static bool EditFunction(QWidget *Owner, QString &Name, QString &Command);

    // The window's apply step (panes, function keys, files) with the dialog's colour map.
    std::function<void(Kvfilelistview::TKVFileColorMap *ColorMap)> OnApplySettings;
    // Opens the maker's home page; false when nothing was opened. Tests replace it.
    std::function<bool(const QString &URL)> OnOpenHomePage;

    static constexpr int UpdateCheckDelayMs = 3000;
    QTimer UpdateCheckTimer;

private:
    IKVMainServices &FMain;
};
