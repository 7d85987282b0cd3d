#pragma once
// The texts a file pane shows: selection, folder and file summaries, drive lines, drag header and
// drop questions. Language texts come through the checked formatter, so a bad language file can
// show a wrong text but never crash.

#include <QColor>
#include <QLocale>
#include <QString>

namespace Kvfilelistview {
class TKVFileItem;
}
namespace pruvoShell {
class TKVDriveInfo;
}

namespace KVPaneTexts {

// A colour value with red in the low byte.
QColor ColorOf(quint32 Value);
// "RRGGBB" of a colour value, as the label markup reads it.
QString RGBText(quint32 Value);
// A folder on a network file system (nfs, cifs, sshfs...).
bool IsNetworkFolder(const QString &Path);
// The short size form the whole window writes, the list's own automatic one ("12.3 KB"); below a
// kilobyte the bytes with "B".
QString ShortSize(quint64 Size, const QLocale &Locale = QLocale());

// "Selected: 2 objects (3,345 bytes)"; a "+" after the size when folders are selected.
QString SelectionText(int Count, quint64 Size, bool AnyFolder, const QLocale &Locale);
// The folder summary; every "000000" of the template becomes the skin colour ColorHex.
QString FolderInfoText(int Folders, int Files, quint64 FileBytes, const QString &ColorHex,
                       const QLocale &Locale = QLocale());
// The first line of the file information bar for an entry; Remote shows permission texts.
QString FileInfoText(const Kvfilelistview::TKVFileItem &Item, bool Remote, const QLocale &Locale = QLocale());
// The drive line of the folder information bar: name, long hint and short free text.
QString DriveNameText(const pruvoShell::TKVDriveInfo &Drive);
QString DiskInfoLong(quint64 Free, quint64 Total, const QLocale &Locale = QLocale());
QString DiskInfoShort(quint64 Free, const QString &ColorHex, const QLocale &Locale = QLocale());
// The drag image header and the drop questions.
QString DragHeader(int Count);
QString DropConfirmText(bool Move, int Count);
// The extension information address; empty while Base is empty.
QString ExtInfoUrl(const QString &Base, const QString &Extension);
// A server as the user is told of it: "host:port", a v6 address in brackets; no port when it is 0.
QString ServerText(const QString &Host, int Port);

} // namespace KVPaneTexts
