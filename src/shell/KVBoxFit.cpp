#include "shell/KVBoxFit.h"

#include "shell/KVTextUtils.h"

#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QWindow>

#include <algorithm>

namespace pruvoShell {

QMargins KVWindowFrame(const QWidget *Window)
{
    QList<const QWidget *> shown{Window->window()};
    if (const QWidget *owner = Window->window()->parentWidget()) shown << owner->window();
    shown << QApplication::activeWindow();
    for (const QWidget *w : QApplication::topLevelWidgets())
        shown << w;
    for (const QWidget *w : shown) {
        if (!w || !w->isVisible() || !w->windowHandle()) continue;
        const QMargins frame = w->windowHandle()->frameMargins();
        if (!frame.isNull()) return frame;
    }
    return {};
}

QRect KVWindowRoom(const QWidget *Window)
{
    const QScreen *screen = Window->screen();
    if (!screen) return {};
    return screen->availableGeometry().marginsRemoved(KVWindowFrame(Window));
}

void KVKeepOnScreen(QWidget *Window, const QScreen *Screen)
{
    if (!Screen) return;
    const QRect area = Screen->availableGeometry();
    const QSize outer = Window->size().grownBy(KVWindowFrame(Window));
    // A window's position is its frame's; one larger than the area keeps its top-left corner in it.
    const int x =
        std::clamp(Window->x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width()));
    const int y =
        std::clamp(Window->y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height()));
    Window->move(x, y);
}

void KVFitMessageBox(QMessageBox &Box)
{
    Box.setTextFormat(Qt::PlainText);
    // An ownerless box opens on the screen under the mouse pointer.
    if (!Box.parentWidget())
        if (QScreen *pointer = QGuiApplication::screenAt(QCursor::pos())) Box.setScreen(pointer);
    const QRect room = KVWindowRoom(&Box);
    if (room.isEmpty()) return;
    // Qt's box grows to half the screen (never past 1000 pixels) and breaks its text where words end,
    // clipping a longer run; a line that fits there shows whole.
    const int boxWidth = std::min(room.width() / 2, 1000);
    const QStyle *style = Box.style();
    const QMargins margins = Box.layout() ? Box.layout()->contentsMargins() : QMargins();
    const int spacing = std::max(0, style->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, &Box));
    // Beside the text: the icon, Qt's indent of at most 15 pixels and the spacing around it.
    const int beside = margins.left() + margins.right() +
                       style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &Box) + 15 + 2 * spacing;
    const QFontMetrics metrics(Box.font());
    const auto measure = [&](const QString &Line) { return metrics.horizontalAdvance(Line); };
    const int textWidth = boxWidth - beside;
    // Qt breaks the text at its blanks itself; only a run without one that is too wide is broken here,
    // so a text that fits is left as it was.
    const QString text = Box.text();
    QStringList lines = Korvabine::KVSplitLines(text);
    bool broken = false;
    for (QString &line : lines) {
        QStringList words = line.split(u' ');
        for (QString &word : words) {
            if (measure(word) <= textWidth) continue;
            QStringList pieces;
            for (const Korvabine::TKVLinePiece &p : Korvabine::KVBreakLine(
                     word, textWidth, [&](qsizetype S, qsizetype E) { return measure(word.mid(S, E - S)); }))
                pieces << word.mid(p.Start, p.End - p.Start);
            word = pieces.join(u'\n');
            broken = true;
        }
        line = words.join(u' ');
    }
    QString shown = broken ? lines.join(u'\n') : text;
    // Below the text: the buttons, the details button's row and the details box once opened.
    const QDialogButtonBox *buttons = Box.findChild<QDialogButtonBox *>();
    const int buttonRow = (buttons ? buttons->sizeHint().height() : metrics.height() * 2) + spacing;
    const int detailsBox = 8 * metrics.lineSpacing();
    const int fitting =
        std::max(1, (room.height() - margins.top() - margins.bottom() - 2 * buttonRow - detailsBox) /
                        metrics.lineSpacing());
    // Qt's lines are never narrower than these, so they are never more.
    const QStringList wrapped = Korvabine::KVSplitLines(Korvabine::KVWrapText(shown, textWidth, measure));
    if (wrapped.size() > fitting) {
        Box.setDetailedText(text);
        shown = QStringList(wrapped.mid(0, std::max(1, fitting - 1))).join(u'\n') + QStringLiteral("\n…");
    }
    Box.setText(shown);
}

void KVWarn(QWidget *Owner, const QString &Title, const QString &Text)
{
    QMessageBox box(QMessageBox::Warning, Title, Text, QMessageBox::Ok, Owner);
    KVFitMessageBox(box);
    box.exec();
}

} // namespace pruvoShell
