#pragma once
// Small shared functions: number and size parsing, blank trimming, command-line splitting,
// replacing and splitting texts, path tails, the clipboard, folder pickers, path completion and
// copying between images. The text lookup lives in core/KVLangManager.h.

#include <QString>
#include <QStringList>

class QImage;
class QWidget;

namespace Korvabine {
// Decimal text (optional leading blanks or tabs, optional sign, digits, anything after them
// ignored) to an integer; Default when there are no digits. Numbers up to 4294967295 keep their
// 32 bits (stored colours are written that way); larger ones give Default.
int WStrToIntDef(const QString &Text, int Default);
// "1440 KB", "10 mb", "5GB" or a bare byte count to bytes; 0 for anything else.
qint64 StrToSize(const QString &Text);
// The ten ASCII digits only.
bool IsNum(QChar C);
// "Blank" is the space character only. Both work in place and return their argument.
QString &KVTrimRight(QString &Buffer);
QString &WTrim(QString &Buffer);
// Splits a stored function-key line into its program (quoted or up to the first blank) and the
// rest; both trimmed of blanks. Either output may be null.
void SplitCommand(const QString &Line, QString *Program, QString *Parameters);
// Every occurrence of Find (compared without regard to case) replaced; an empty Find changes nothing.
QString ReplaceStrW(const QString &Text, const QString &Find, const QString &Replacement);
// Splits a text at CR, LF or CR LF, as the program's line files are read; a final line break adds
// no empty line.
QStringList KVSplitLines(const QString &Text);
// Cuts at every Separator; empty parts count, so an empty text gives one empty item.
void Explode(const QString &Text, QChar Separator, QStringList &List);
// The text after the last "/" or "\"; a separator at the very end is not considered.
QString FTPPathFindFileName(const QString &Path);
// Where that text starts in Path, for callers that put another name in its place.
qsizetype FTPPathFindFileNamePos(const QString &Path);
void CopyTextToClipboard(const QString &Text);
// A folder picker titled SELECT_FOLDER, opening at Start when it exists and kept inside Root when
// Root is an existing folder. Returns the chosen path, empty when cancelled; DisplayName receives
// the chosen folder's display name.
QString SHSelectFolder(QWidget *Owner, const QString &Start = QString(), QString *DisplayName = nullptr,
                       const QString &Root = QString());
// The same picker titled NETWORK, opening at Start or at the network mount folders.
QString SHSelectNetworkFolder(QWidget *Owner, const QString &Start = QString(), QString *DisplayName = nullptr);
// Path completion for an edit box (IsEdit) or an editable combo box.
void EnableSHAutoComplete(QWidget *Window, bool IsEdit);
// Input-method conversion modes have no counterpart on the Linux desktop: does nothing.
void ImeChangeMode(QWidget *Window, int Mode);
// Copies a rectangle with its alpha from Source to Target, clipped to both images; a Target
// without an alpha channel gets one.
void CopyPNGImage(const QImage &Source, int SX, int SY, int Width, int Height, QImage &Target, int TX, int TY);

// The folders offered for network locations: mounts of the desktop's virtual file systems and
// the usual mount points, those that exist.
QStringList KVNetworkMountFolders();
} // namespace Korvabine
