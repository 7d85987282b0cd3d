#pragma once
// Command execution: keys to menu items or named commands, the one executor of command texts and
// the registry the other groups fill, program lines with their macros, the function-key bar, the
// command line, opening with parameters and opening all selected files.

#include "main/KVCommandRules.h"
#include "main/KVMainServicesIntf.h"

#include <QHash>
#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPoint;
class TKVShortCutList;

class TKVCommandExecutor : public QObject
{
public:
    explicit TKVCommandExecutor(IKVMainServices &Main);
    ~TKVCommandExecutor() override;

    // The keys of a pane's list or folder tree as pressed: the menus' keys first, then the
    // shortcut list.
    bool FormShortCut(QKeyCombination Pressed);
    void ExecuteCommand(const QString &Text, bool Internal);
    void ExecuteInternalCommand(const QString &Name, const QString &Argument);
    // Whether ExecuteInternalCommand can run the command now: its handler is built and, for a
    // command built for some panes only, the active pane is one of them.
    bool IsInternalCommandAvailable(int Command) const;
    // Whether a command text does something now: a program line always, an internal command when
    // it is available. Buttons, function keys and menu items are enabled by this one rule.
    bool IsCommandTextAvailable(const QString &Text, bool Internal) const;
    QStringList ParseParam(int Pane, const QStringList &Arguments) const;
    Korvabine::TKVMacroPanes MacroPanes() const;

    // The function-key bar: 0 normal texts, 1 the Alt texts, 2 the Ctrl texts.
    void SetFuncKeyBar(TKVFuncBarMode Mode);
    void UpdateFunctionsText();
    void UpdateFuncBarStates();
    void FuncExecFuncKey(int Slot);
    // A function key pressed in a pane: OnPaneKey may answer it before its slot's command runs.
    void PaneFuncKey(int Slot);
    void bbFunctionsClick(int Index);
    void bbFunctionsContextPopup(const QPoint &At);
    QString FFuncKeyText;
    TKVFuncBarMode FFuncBarMode = fbmNormal;

    void miCommandLineClick();
    void RunCommandLine(const QString &Text);
    // The program menu when several programs of the history match: one item per path.
    void pmTempPopup(const QStringList &Paths);
    void pmTempClick(const QString &Path);
    void miParameterOpenClick();
    void miOpenAllSelectedFilesClick();

    // The key bindings; the window loads them at start.
    std::unique_ptr<TKVShortCutList> FShortCutList;
    // Starts a program or opens a document; replaceable so that tests see what would start.
    std::function<bool(const QString &Program, const QStringList &Arguments)> StartProgram;
    std::function<bool(const QString &Url)> OpenUrl;
    // The command line's remote roads, carried out by the remote commands: the quick-connect
    // dialog, whether a pane shows a folder of an FTP server (not SFTP), and a raw command to it.
    std::function<void(TKorvabineView *Pane, const QString &Text)> OnFTPQuickConnect;
    std::function<bool(TKorvabineView *Pane)> OnFTPIsPlainFTP;
    std::function<void(TKorvabineView *Pane, const QString &Text)> OnFTPSendCommand;
    // Asked first when a key of a pane is bound to a command (Name: the menu item's object name or
    // the internal command's name): true when the key was answered there and nothing else runs.
    // The remote commands answer for a pane that a refused connect left without its server.
    std::function<bool(const QString &Name)> OnPaneKey;

private:
    IKVMainServices &FMain;
};
