#pragma once
// Running the outside archivers: creating archives in the formats the library cannot write, and
// reading archives it cannot read. A reading tool unpacks into a private folder of the user; what
// it wrote is checked and moved into the destination through the same rules as library entries.

#include "archive/KVArcCommandLine.h"
#include "archive/KVArkLib.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace KVArcTool {

bool ProgramExists(const QString &Program);

struct TKVToolRun
{
    bool Started = false;
    int ExitCode = -1;
    QByteArray Output; // standard output and error together
};
// Runs the command and waits for it to end.
TKVToolRun Run(const KVArcCmd::TKVToolCommand &Command);

struct TKVToolListing
{
    std::vector<TKVArkEntry> Entries;
    QString Error;
};
// Lists an archive by unpacking it into a private folder and reading that back; an error code.
int ListByExtracting(KVArk::TKVArkBackend Backend, const QString &Program, const QString &Archive,
                     const QByteArray &Password, TKVToolListing &Listing);

struct TKVMoveResult
{
    QStringList Refused;
    QStringList Skipped; // devices, pipes and sockets, never created
    QString Error;
};
// Unpacks into a private folder, then moves the wanted entries into Root (a canonical folder),
// asking Event about existing files; an error code.
int ExtractAndMove(KVArk::TKVArkBackend Backend, const QString &Program, const QString &Archive,
                   const QByteArray &Password, const QString &Root,
                   const std::vector<const TKVArkEntry *> &Wanted, IKVArkEvent *Event, TKVMoveResult &Result);

// The tool's words mapped onto an error code, for a run that ended badly.
int CodeOfRun(const TKVToolRun &Run, bool HadPassword);

} // namespace KVArcTool
