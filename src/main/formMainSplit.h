#pragma once
// Split, join and compare commands: the focused file cut into pieces, pieces joined back into one
// file, and the folders of the two panes compared. Split and join run on the interface thread
// behind the window's one progress window, whose Cancel reaches the splitter at its next event.

#include "main/KVMainServicesIntf.h"
#include "tools/split/KVSplitJoinRules.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class TKVFileSplitter;

class TKVSplitCommands : public QObject
{
public:
    explicit TKVSplitCommands(IKVMainServices &Main);

    void miSplitFileClick();
    void miJoinFileClick();
    void miCompareFolderClick();
    // The splitter's progress event (State a TKVFileProgressState).
    void SplitterProgress(TKVFileSplitter *Sender, int State, const QString &Text, quint64 Value);

    // While a run is on, a second one is refused and the window does not close.
    bool Running() const { return FRunning; }

    Korvabine::TKVSplitProgressCounter FCounter;
    // How the last split or join ended (tests read it).
    Korvabine::TKVSplitJoinOutcome FLastOutcome;

private:
    // Runs Work with the progress window up and the pane's change notifier off; the pane is
    // re-listed afterwards. What the user is told comes from Outcome.
    void Run(const QString &Caption, TKVFileSplitter &Splitter, const std::function<bool()> &Work,
             Korvabine::TKVSplitJoinOutcome (*Outcome)(const TKVFileSplitter &));
    void CloseProgress();

    IKVMainServices &FMain;
    bool FRunning = false;
    bool FProgressShown = false;
    // What the progress window last heard, and when.
    int FShownPercent = -1;
    QElapsedTimer FSinceShown;
};
