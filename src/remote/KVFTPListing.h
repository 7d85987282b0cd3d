#pragma once
// What an FTP server's folder listing says: Unix "ls -l" lines, DOS/IIS lines and machine
// listings (MLSD), turned into entries. Servers are outside input: names that could leave the
// folder or break a command line are dropped here and reported by the caller.

#include "shell/KVFileTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace Korvabine {

enum class TKVFTPItemType { File, Folder, Link, Other };

struct TKVFTPListItem
{
    QString FileName;
    TKVFTPItemType ItemType = TKVFTPItemType::File;
    qint64 Size = 0;
    TKVFileTime ModifiedDate = 0; // as the server wrote it, without a zone; 0 unknown
    QString PermissionDisplay;    // "drwxr-xr-x", or empty when the server gives none
};

// One "ls -l" or DOS listing line; false for lines that name no entry ("total 8", blanks, junk).
// Today decides the year of "Mon dd hh:mm" dates (a date more than a day ahead is last year's).
bool KVParseListLine(const QString &Line, TKVFTPListItem &Item, const QDate &Today);
// One MLSD line "fact=value;...; name"; false when it names no entry.
bool KVParseMachineLine(const QString &Line, TKVFTPListItem &Item);
// "rwxr-xr-x" bits (0777) as a ten-character text with "d" or "-" first.
QString KVPermissionText(quint32 Mode, bool Folder);

struct TKVFTPListing
{
    std::vector<TKVFTPListItem> Items; // safe names only, "." and ".." left out
    bool HasParent = false;            // a ".." folder was listed
    TKVFileTime ParentTime = 0;
    QStringList Dropped; // names refused as unsafe
};

TKVFTPListing KVParseListing(const QStringList &Lines, bool Machine,
                             const QDate &Today = QDate::currentDate());

} // namespace Korvabine
