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
    QByteArray Input;          // written to the program's standard input, then closed
    QString WorkingFolder;     // where it runs; empty: the root folder
    bool PrivateFiles = false; // what it makes is the user's alone (umask 077)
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
    QString ListFile;   // absolute; not used for ALZ
    QString BaseFolder; // ARJ runs here, its list naming files relative to it
};

// The outside archivers' formats (the archive types of the same numbers).
enum TKVOutsideFormat : int { ofRAR = 2, ofALZ = 3, ofARJ = 4, of7z = 5 };

TKVToolCommand RarAddCommand(const TKVAddRequest &Request);
TKVToolCommand SevenZipAddCommand(const TKVAddRequest &Request);
TKVToolCommand ArjAddCommand(const TKVAddRequest &Request);
TKVToolCommand AlzAddCommand(const TKVAddRequest &Request);

// List file bytes: RAR UTF-16 LE with FF FE; 7z UTF-8 with EF BB BF; ARJ the names' own bytes. One
// path per line, each ended by LF, as the Linux archivers read them. The ARJ list names every entry
// relative to the base folder, each folder before what it holds: the Linux arj takes "*.*" for
// names with a dot, and with "-r" looks for a plain name in every subfolder too, so folders are
// expanded before and no wildcard is used; with "-a1" it stores a listed folder as a folder (empty
// ones too) and a link as a link.
QByteArray RarListFile(const QStringList &Files);
QByteArray SevenZipListFile(const QStringList &Files);
QByteArray ArjListFile(const QStringList &Names);

// Why a path cannot be handed to a format's archiver exactly, as its list file or command line
// carries it: a line break would start another name, a quote would end ALZ's quoted one, "*" and
// "?" are wildcards to RAR, ARJ and ALZ (7z is told to take them literally), and bytes that are not
// UTF-8 have no form in the RAR and 7z lists or on a command line.
enum TKVNameProblem : int { npNone, npLineBreak, npQuote, npWildcard, npRawBytes };
TKVNameProblem NameProblem(int Format, const QString &Path, bool OnCommandLine = false);

// Whether an archive of the type (1 a ZIP made by the library, else a TKVOutsideFormat) holds an
// entry of this st_mode as what it is: files and folders always; links in ZIP, RAR ("-ol"), ARJ
// ("-a1") and 7z; pipes and devices in ARJ and 7z; sockets only in 7z. What it cannot hold is
// refused before anything is added, never left out with a success.
bool FormatStores(int Type, quint32 Mode);

// True when the format's archiver can only be given the password on its command line, where other
// local users can read it while the program runs.
bool PasswordOnCommandLine(int Format);

// Extracts a whole archive into Folder with a reading tool (7z, arj, unalz).
TKVToolCommand ToolExtractCommand(KVArk::TKVArkBackend Backend, const QString &Program,
                                  const QString &Archive, const QString &Folder, const QByteArray &Password);

} // namespace KVArcCmd
