// Options commands: preferences, favourites organiser and the update check.

#include "main/formMainOptions.h"

#include "commands/formEditFunction.h"
#include "core/formMsgBox.h"
#include "main/KVUpdateChecker.h"
#include "main/KVUpdateRules.h"
#include "main/preferences/formPreferences.h"
#include "panes/KorvabineView.h"
#include "panes/filelist/KVFileListView.h"
#include "settings/KorvabineSetting.h"

#include <QToolButton>

using namespace Korvabine;

TKVOptionsCommands::TKVOptionsCommands(IKVMainServices &Main) : FMain(Main)
{
    OnOpenHomePage = [](const QString &URL) { return KVOpenHomePage(URL); };
    UpdateCheckTimer.setSingleShot(true);
    UpdateCheckTimer.setInterval(UpdateCheckDelayMs);
    connect(&UpdateCheckTimer, &QTimer::timeout, this, [this] { UpdateCheckTimerTick(); });
    FMain.Registry().OnItem("miOptions", [this] { miOptionsClick(); });
    FMain.Registry().OnItem("miCheckUpdate", [this] { miCheckUpdateClick(); });
    if (QToolButton *button = FMain.Components().FMenuButtons.value(QStringLiteral("tbNewUpdateAvailable")))
        connect(button, &QToolButton::clicked, this, [this] { tbNewUpdateAvailableClick(); });
}

// --- preferences --------------------------------------------------------------------------------

bool TKVOptionsCommands::EditFunction(QWidget *Owner, QString &Name, QString &Command)
{
    TfEditFunction editor(Owner);
    if (editor.Execute(Name, Command) != 1) return false;
    Name = editor.FDisplayName;
    Command = editor.FCommand;
    return true;
}

void TKVOptionsCommands::miOptionsClick()
{
    TKorvabineView *view = FMain.ActiveView();
    const Kvfilelistview::TKVFileColorMap *colors = view ? view->ListView()->ColorMap() : nullptr;
    KVShowPreferences(
        FMain.Window(), KZSetting, colors,
        [this](Kvfilelistview::TKVFileColorMap *ColorMap) {
            if (OnApplySettings) OnApplySettings(ColorMap);
        },
        &TKVOptionsCommands::EditFunction);
}

// --- update check -------------------------------------------------------------------------------

bool TKVOptionsCommands::CheckUpdate(bool AutoCheck)
{
    if (!KZSetting) return false;
    return KVCheckUpdate(FMain.Window(), KZSetting->updateurl, KZSetting->homepage, AutoCheck, [this] {
        if (QToolButton *button =
                FMain.Components().FMenuButtons.value(QStringLiteral("tbNewUpdateAvailable")))
            button->show();
    });
}

void TKVOptionsCommands::miCheckUpdateClick()
{
    CheckUpdate(false);
}

void TKVOptionsCommands::FormShow()
{
    if (KZSetting && KZSetting->checkupdate) UpdateCheckTimer.start();
}

void TKVOptionsCommands::UpdateCheckTimerTick()
{
    UpdateCheckTimer.stop();
    CheckUpdate(true);
}

void TKVOptionsCommands::tbNewUpdateAvailableClick()
{
    const QString page = KZSetting ? KZSetting->homepage : QString();
    // Without a home page to open the button can only say what it found.
    if (!KVIsHttpsAddress(page) || !OnOpenHomePage(page))
        KVMessageBoxOver(FMain.Window(), KVUpdateCaption(), QString(), KVUpdateNewUpdateText(),
                         MB_OK | MB_ICONINFORMATION);
}
