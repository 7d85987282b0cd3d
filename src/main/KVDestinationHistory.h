#pragma once
// The destination chooser with the last destination of the run and the saved history of
// destinations. The window owns it; copy, archive and remote commands share it through
// IKVMainServices::DestHistory().

#include <QString>

class IKVMainServices;

class TKVDestinationHistory
{
public:
    explicit TKVDestinationHistory(IKVMainServices &Main) : FMain(Main) {}

    // The folder of the last copy, move or extraction since the start; empty until then.
    QString FLastDestination;
    // Asks for a destination folder under Caption; empty when the user cancels.
    QString GetDestPath(const QString &Caption);
    // Folder becomes the last destination and joins the saved history.
    void UpdateLastDest(const QString &Folder);

private:
    IKVMainServices &FMain;
};
