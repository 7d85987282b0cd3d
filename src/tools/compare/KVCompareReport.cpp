/*
 * Turns the rows of a folder comparison into the report page, first as text lines, then as UTF-8
 * bytes, then as a saved file, each step calling the one before. KVCompareReportLines builds the
 * page: the head pieces joined into one line, a header row with both folder names, then five lines
 * per result row. Every folder name, file name and marker passes through KVXmlEscape before it
 * goes into the page. Each row's cells take their style class from KVCompareReportClass, so the
 * class matches a rule in the style sheet.
 */
#include "tools/compare/KVCompareReport.h"

#include "shell/KVFileTypes.h"
#include "tools/KVToolFileIO.h"

namespace Korvabine {

// Any code other than the four named ones, ccNotCompared and out-of-range values alike, gets
// "notcompared", so every row has a class.
QString KVCompareReportClass(int Code)
{
    switch (Code) {
    case ccSame:
        return QStringLiteral("same");
    case ccDifferent:
        return QStringLiteral("diff");
    case ccOnlyLeft:
        return QStringLiteral("onlyleft");
    case ccOnlyRight:
        return QStringLiteral("onlyright");
    default:
        return QStringLiteral("notcompared");
    }
}

QString KVXmlEscape(const QString &Text)
{
    QString out;
    // Each entity replaces one character with four to six, so a little room is reserved beyond the
    // input's length.
    out.reserve(Text.size() + 16);
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        const char16_t u = c.unicode();
        if (u == u'&')
            out += QStringLiteral("&amp;");
        else if (u == u'<')
            out += QStringLiteral("&lt;");
        else if (u == u'>')
            out += QStringLiteral("&gt;");
        else if (u == u'"')
            out += QStringLiteral("&quot;");
        else if (u == u'\'')
            out += QStringLiteral("&#39;");
        else if (c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) {
            // A valid pair is copied as both halves and i skips the low half; for example, D83D
            // DE00 stays intact, while a lone D83D falls to the next branch and becomes U+FFFD.
            out += c;
            out += Text.at(++i);
        } else if ((u < 0x20 && u != u'\t') || c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
                   (u >= 0x7F && u <= 0x9F))
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

QStringList KVCompareReportLines(const QString &LeftFolder, const QString &RightFolder,
                                 const std::vector<TKVCompareRow> &Rows)
{
    // The ".notcompared" rule is added only when some row has ccNotCompared.
    bool notCompared = false;
    for (const TKVCompareRow &row : Rows)
        notCompared = notCompared || row.Code == ccNotCompared;
    QStringList head = {
        QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                       "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"),
        QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"),
        QStringLiteral("<title>Korvabine Folder Compare</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("body,td {font-family:Tahoma,Arial,Verdana;font-size:9pt}"),
        QStringLiteral(".onlyleft {color:#008000;padding:4px}"),
        QStringLiteral(".onlyright {color:#0000FF;padding:4px}"),
        QStringLiteral(".same {color:#666666;padding:4px}"),
        QStringLiteral(".diff {color:#FF0000;padding:4px}"),
        QStringLiteral(".line1 {background-color:#FFFFFF}"),
        QStringLiteral(".line2 {background-color:#F1F5FA}"),
        QStringLiteral(".header {background-color:#666666;color:#FFFFFF}"),
        QStringLiteral(".headleft {padding-top:2px;padding-bottom:2px;padding-left:12px}"),
        QStringLiteral(".headright {padding-top:2px;padding-bottom:2px;padding-right:12px}"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<div style=\"border:1px solid silver;padding:4px;position:absolute\">"),
        QStringLiteral("<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">"),
    };
    // Only a stopped run has such rows; other reports keep their style sheet as it always was.
    if (notCompared) head.insert(11, QStringLiteral(".notcompared {color:#A05000;padding:4px}"));
    // The head pieces become a single first line, each piece followed by a tab.
    QString first;
    for (const QString &piece : std::as_const(head))
        first += piece + u'\t';

    QStringList lines{first};
    lines << QStringLiteral(
                 "<tr class=\"header\"><td align=\"right\" class=\"headleft\">%1</td><td>&nbsp;</td>"
                 "<td class=\"headright\">%2</td></tr>")
                 .arg(KVXmlEscape(LeftFolder), KVXmlEscape(RightFolder));
    // Rows alternate their shading by position: row 0 gets "line1", row 1 gets "line2", and so on.
    for (size_t r = 0; r < Rows.size(); ++r) {
        const TKVCompareRow &row = Rows[r];
        const QString cls = KVCompareReportClass(row.Code);
        lines << (r % 2 == 0 ? QStringLiteral("<tr class=\"line1\">")
                             : QStringLiteral("<tr class=\"line2\">"));
        lines << QStringLiteral("<td align=\"right\" class=\"%1\">%2</td>").arg(cls, KVXmlEscape(row.Left));
        // The marker is escaped too: "< >" becomes "&lt; &gt;" in the page.
        lines << QStringLiteral("<td width=\"50\" align=\"center\" class=\"%1\">%2</td>")
                     .arg(cls, KVXmlEscape(KVCompareMarker(row.Code)));
        lines << QStringLiteral("<td class=\"%1\">%2</td>").arg(cls, KVXmlEscape(row.Right));
        lines << QStringLiteral("</tr>");
    }
    // Closes the table, the bordered div and the body that the first line opened.
    lines << QStringLiteral("</table></div></body>") << QStringLiteral("</html>");
    return lines;
}

QByteArray KVCompareReportBytes(const QString &LeftFolder, const QString &RightFolder,
                                const std::vector<TKVCompareRow> &Rows)
{
    // The three bytes are the UTF-8 byte-order mark.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : KVCompareReportLines(LeftFolder, RightFolder, Rows))
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

bool KVSaveCompareReport(const QString &Path, const QString &LeftFolder, const QString &RightFolder,
                         const std::vector<TKVCompareRow> &Rows, QString *Error)
{
    // The whole page is built in memory before the writer is called.
    return KVSaveWholeFile(Path, KVCompareReportBytes(LeftFolder, RightFolder, Rows), Error);
}

} // namespace Korvabine
