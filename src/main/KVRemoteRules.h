#pragma once
// The main window's remote commands as plain rules: site-menu captions, protocol log lines,
// remote addresses, the transfer queue made from a pane's files, the transfer panel's figures
// and what stays of a run's work list when it ends.

#include <QList>
#include <QString>

class TKVFTPQueue;

namespace Korvabine {

// "&1. name" .. "&9. name", "&10. name", then "&A. name" .. "&Y. name", then "36. name" on. An
// ampersand of the name is doubled so it shows instead of marking a key.
QString KVSiteMenuCaption(int Index, const QString &Name);

// A protocol line as the pane's log shows it: its first "<EOL>" dropped; a sent line prefixed
// with the folder and " > ", and everything after a "PASS " hidden.
QString KVFTPLogText(const QString &Folder, const QString &Line, bool Received);

// What an address typed or stored as a site's host means: "ftp://" or "sftp://" (any case) is
// dropped as a whole and selects the protocol; after it, up to the first "/", "?" or "#",
// "user@" or "user:password@" (up to the last "@"; percent escapes decoded) may stand before the
// host and ":port" after it ("[v6 address]:port" too); a path after them is the folder to open.
// Without a scheme the text names the server alone: a host or "[v6 address]", either with
// ":port", or a bare v6 address. An address without a host, or with one a URL reader or an SSH
// library could take another way ("user@host", a NUL or a blank in it, a v6 address that the C
// library's inet_pton does not take, or one with an interface suffix such as "%eth0"), with a
// host over 256 characters, or with a port that is not 1 to 65535 in decimal digits, is Refused;
// Fault says which of them the user is told.
enum TKVAddressFault {
    afNone,
    afHost, // no host, or one that cannot be read for sure
    afZone, // a v6 address with an interface suffix
    afPort, // a port that is not 1 to 65535
};
struct TKVRemoteAddress
{
    QString Host;
    QString Folder;   // empty: none given
    QString User;     // empty: none given
    QString Password; // empty: none given
    int Port = 0;     // 0: none given; -1: given, but not a port of 1..65535 (Refused)
    bool HasScheme = false;
    bool Sftp = false;
    bool Refused = false;
    TKVAddressFault Fault = afNone; // the first fault, reading from the left
};
TKVRemoteAddress KVParseRemoteAddress(const QString &Text);

// What a key does in a pane left in remote mode without a connection (a refused connect): the
// command behind it (a menu item's object name or an internal command's name) either runs as
// anywhere (it goes elsewhere or changes the window), takes the pane back to its local folder
// (going up or to the root), or needs the pane's server for its entries or its folder and is
// refused with the reason.
enum TKVUnconnectedKey { ukRun, ukBackToDisk, ukRefuse };
TKVUnconnectedKey KVUnconnectedKeyAction(const QString &Name);

// One working file of a pane: a bare name, and whether it is a folder.
struct TKVTransferName
{
    QString Name;
    bool Folder = false;
};
// Empties Queue and adds one item per name: the local folder and the remote folder joined with
// the name. Names that could leave their folder ("", ".", "..", with "/" or a line break) are
// left out. Returns the items added.
int KVFillTransferQueue(TKVFTPQueue &Queue, const QString &LocalFolder, const QString &RemoteFolder,
                        const QList<TKVTransferName> &Names, bool Upload);

// The run's share of bytes moved, 0 to 100 (100 when there is nothing to move).
int KVTransferPercent(qint64 Done, qint64 Total);
// The item's share, 0 to 100; an item of size 0 shows the run's.
int KVItemPercent(quint64 Value, qint64 Size, int RunPercent);
// One character per ten percent: ">" for an upload, "<" for a download.
QString KVItemProgressBar(int Percent, bool Upload);
// "42 % (1.2 MB / 3.0 MB) - 120.50 KB/s".
QString KVTransferLabel(int Percent, qint64 Done, qint64 Total, double Speed);
// Why a run or an item stopped, on the one line the panel has for it: the reason's lines (an SFTP
// status comes on a line of its own) trimmed and joined with ": ", empty ones left out.
QString KVTransferReason(const QString &Text);

// Drops every finished item of a run's work list; the rest (failed, or never reached when the run
// stopped) stay. Returns how many stay.
int KVPruneDoneItems(TKVFTPQueue &WorkList);

} // namespace Korvabine
