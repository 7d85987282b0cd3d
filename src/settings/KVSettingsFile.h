#pragma once
// Line files of the user-data folder: UTF-16 little-endian with a byte-order mark, lines ended by
// CR LF, read and written whole; and the name=value convention of their lines.

#include <QFileDevice>
#include <QString>
#include <QStringList>

#include "shell/KVTextUtils.h"

namespace Korvabine {

// Largest settings or side file that is read: these files are small, a bigger one is not one of ours.
constexpr qint64 KVMaxSideFileSize = qint64(64) << 20;
// Reads a whole settings or side file through the regular-file reader: a FIFO, a device, a link to
// one, or a file over MaxSize is refused before anything is read, with "path: reason" in Error.
bool KVReadSideFile(const QString &Path, QByteArray &Bytes, QString *Error = nullptr,
                    qint64 MaxSize = KVMaxSideFileSize);
// Writes the bytes whole through QSaveFile, so a failed write never leaves a truncated file behind.
// Bytes over MaxSize, which KVReadSideFile would refuse, are not written and the file stays as it
// was; Permissions, when given, are the new file's. False, with "path: reason" in Error, when the
// file was not written.
bool KVWriteSideFile(const QString &Path, const QByteArray &Bytes, QString *Error = nullptr,
                     qint64 MaxSize = KVMaxSideFileSize, QFileDevice::Permissions Permissions = {});

// Reads the whole file as UTF-16 LE (a leading BOM is skipped, a file without one is decoded the same
// way). False, with the reason in Error, when the file cannot be read.
bool KVLoadUnicodeLines(const QString &Path, QStringList &Lines, QString *Error = nullptr);
// Reads the whole file as 7-bit ASCII: every byte above 127 becomes "?". A file over MaxSize is
// refused like in KVReadSideFile.
bool KVLoadAsciiLines(const QString &Path, QStringList &Lines, QString *Error = nullptr,
                      qint64 MaxSize = KVMaxSideFileSize);
// Writes BOM and every line with CR LF through KVWriteSideFile, so the file is written only when it
// can be read back under the same MaxSize. False, with the reason in Error, when it was not written.
bool KVSaveUnicodeLines(const QString &Path, const QStringList &Lines, QString *Error = nullptr,
                        qint64 MaxSize = KVMaxSideFileSize);
// Writes every line with CR LF as 7-bit ASCII (no BOM), each character above 127 as "?", like
// KVSaveUnicodeLines.
bool KVSaveAsciiLines(const QString &Path, const QStringList &Lines, QString *Error = nullptr,
                      qint64 MaxSize = KVMaxSideFileSize);

// True when the text holds a CR or LF and so cannot stand on one line of a line file.
bool KVHasLineBreak(const QString &Text);
// True when the text can be one field of a tab-separated line (no CR, LF or tab).
bool KVIsFieldSafe(const QString &Text);

// The part before the first separator; empty when the line has none.
QString KVNameOf(const QString &Line, QChar Separator = QLatin1Char('='));
// The part after the first separator; empty when the line has none.
QString KVValueOf(const QString &Line, QChar Separator = QLatin1Char('='));
// Index of the first line that has the separator and whose name equals Name, else -1.
int KVIndexOfName(const QStringList &Lines, const QString &Name, Qt::CaseSensitivity Cs,
                  QChar Separator = QLatin1Char('='));
// The value of that line; empty when there is none.
QString KVValueOfName(const QStringList &Lines, const QString &Name, Qt::CaseSensitivity Cs,
                      QChar Separator = QLatin1Char('='));

} // namespace Korvabine
