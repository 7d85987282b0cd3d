#pragma once
// Argument lists and list files of the outside archivers, as pure functions. Programs are started
// with an argument list, never through a shell; every path handed over is absolute, so no name can
// begin with "-" and be taken for a switch.

#include "archive/KVArkLib.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace KVArcCmd {

// The add options' bits as the archive object keeps them.
enum TKVAddOptionBit : int {
    aoIncludeSubfolders = 1 << 1,
    aoFreshen = 1 << 2,
    aoUpdate = 1 << 3,
    aoMove = 1 << 4,
};

struct TKVToolCommand
{
    QString Program;
    QStringList Arguments;
    QByteArray Input; // written to the program's standard input, then closed
};

struct TKVAddRequest
{
    QString Program;
    QString Archive;     // absolute
    QStringList Files;   // absolute paths of files and folders
    int Options = 0;     // TKVAddOptionBit
    QByteArray Password; // UTF-8
    int Level = 1;       // 0 best, 1 normal, 2 fastest
    qint64 VolumeSize = 0;
    QString ListFile; // absolute; not used for ALZ
};

// The outside archivers' formats (the archive types of the same numbers).
enum TKVOutsideFormat : int { ofRAR = 2, ofALZ = 3, ofARJ = 4, of7z = 5 };

TKVToolCommand RarAddCommand(const TKVAddRequest &Request);
TKVToolCommand SevenZipAddCommand(const TKVAddRequest &Request);
TKVToolCommand ArjAddCommand(const TKVAddRequest &Request);
TKVToolCommand AlzAddCommand(const TKVAddRequest &Request);

// List file bytes: RAR UTF-16 LE with FF FE; 7z UTF-8 with EF BB BF; ARJ local 8-bit, folders (and
// paths that cannot be read, as IsFolder says) as "folder/*.*". One path per line, CR LF ends lines.
QByteArray RarListFile(const QStringList &Files);
QByteArray SevenZipListFile(const QStringList &Files);
QByteArray ArjListFile(const QStringList &Files,
                       const std::function<bool(const QString &)> &IsFolderOrUnreadable);

// True when the format's archiver can only be given the password on its command line, where other
// local users can read it while the program runs.
bool PasswordOnCommandLine(int Format);

// Extracts a whole archive into Folder with a reading tool (7z, arj, unalz).
TKVToolCommand ToolExtractCommand(KVArk::TKVArkBackend Backend, const QString &Program,
                                  const QString &Archive, const QString &Folder, const QByteArray &Password);

} // namespace KVArcCmd
