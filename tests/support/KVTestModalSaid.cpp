// What a window says, for KVDescribeWindow (KVTestModal.h).
// The program's own boxes and labels are read through their inline accessors alone, once the
// meta-object names the class, so that test programs without them link as well; this file is
// built without the sanitizer's check of dynamic types, which would name them (tests/CMakeLists.txt).
#include "support/KVTestModal.h"

#include "support/KVTestShots.h"

#include "controls/KVLabel.h"
#include "core/formMsgBox.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace {

// Text on one line, whole unless it is far longer than any message a person reads.
QString Quoted(const QString &Text)
{
    constexpr int Longest = 4000;
    QString text = Text.left(Longest);
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QLatin1Char('"') + text + (Text.size() > Longest ? QStringLiteral("...\"") : QStringLiteral("\""));
}

// The text of a label or text view that Window shows; empty for any other widget.
QString ShownText(const QWidget *Widget)
{
    if (const auto *label = qobject_cast<const QLabel *>(Widget)) return label->text();
    if (Widget->inherits("TKVLabel")) return static_cast<const TKVLabel *>(Widget)->Caption();
    if (const auto *view = qobject_cast<const QTextEdit *>(Widget)) return view->toPlainText();
    if (const auto *view = qobject_cast<const QPlainTextEdit *>(Widget)) return view->toPlainText();
    return {};
}

// All Window says, part by part.
QStringList Said(const QWidget *Window)
{
    QStringList parts;
    const auto add = [&parts](const char *What, const QString &Text) {
        if (!Text.isEmpty()) parts << QLatin1String(What) + QLatin1Char(' ') + Quoted(Text);
    };
    if (const auto *box = qobject_cast<const QMessageBox *>(Window)) {
        add("text", box->text());
        add("informative text", box->informativeText());
        add("detailed text", box->detailedText());
        return parts;
    }
    if (Window->inherits("TfMsgBox")) {
        const auto *box = static_cast<const TfMsgBox *>(Window);
        add("summary", box->Summary());
        add("text", box->Text());
        return parts;
    }
    // Any other window: what its labels and text views show, in reading order.
    QList<std::pair<QPoint, QString>> shown;
    for (const QWidget *widget : Window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(Window)) continue;
        const QString text = ShownText(widget);
        if (!text.isEmpty()) shown.append({widget->mapTo(Window, QPoint()), text});
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto &A, const auto &B) {
        return A.first.y() != B.first.y() ? A.first.y() < B.first.y() : A.first.x() < B.first.x();
    });
    for (const auto &[at, text] : shown)
        add("label", text);
    return parts;
}

} // namespace

QString KVDescribeWindow(QWidget *Window, bool Picture)
{
    const QString className = QString::fromLatin1(Window->metaObject()->className());
    QString text =
        QStringLiteral("\"%1\" (%2)")
            .arg(Window->windowTitle(),
                 Window->objectName().isEmpty() ? className : className + ' ' + Window->objectName());
    const QStringList said = Said(Window);
    if (!said.isEmpty()) text += QStringLiteral(": ") + said.join(QStringLiteral(", "));
    if (Picture) {
        // Several windows may close in one row.
        static int pictures = 0;
        const QString file =
            KVSavePicture(Window->grab(), QStringLiteral("closed-%1-%2").arg(++pictures).arg(className));
        text += file.isEmpty() ? QStringLiteral(" (no picture could be saved)")
                               : QStringLiteral(" (picture %1)").arg(file);
    }
    return text;
}
