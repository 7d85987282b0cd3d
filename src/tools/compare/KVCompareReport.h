#pragma once
// The folder comparison report: an XHTML 1.0 Transitional page in UTF-8 with a byte-order mark,
// one table row per result row in the order given. Every text from outside (folder and file
// names) is escaped, so a name can never add markup to the page.

#include "tools/compare/KVFolderCompare.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace Korvabine {

// The report's class of a result code ("same", "diff", "onlyleft", "onlyright", "notcompared").
QString KVCompareReportClass(int Code);
// Text made safe for XML content and attribute values: the five markup characters as entities,
// and characters XML cannot hold (control characters, lone surrogates) as U+FFFD.
QString KVXmlEscape(const QString &Text);
// The report's lines, without line ends.
QStringList KVCompareReportLines(const QString &LeftFolder, const QString &RightFolder,
                                 const std::vector<TKVCompareRow> &Rows);
// The file's bytes: the byte-order mark, then every line ended by CR LF.
QByteArray KVCompareReportBytes(const QString &LeftFolder, const QString &RightFolder,
                                const std::vector<TKVCompareRow> &Rows);
// Writes the report as a whole (a failed write leaves any earlier file of that name as it was);
// false with the reason in Error.
bool KVSaveCompareReport(const QString &Path, const QString &LeftFolder, const QString &RightFolder,
                         const std::vector<TKVCompareRow> &Rows, QString *Error = nullptr);

} // namespace Korvabine
