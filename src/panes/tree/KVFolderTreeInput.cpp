// Keys, mouse, wheel and quick search of the column tree control.

#include "panes/tree/KVCustomFolderTreeView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

// Hands the key to KVArrowMove with a snapshot of the view, then applies the result: centre only,
// expand or collapse, or a new focus with an optional alignment. It reports the key as handled on
// every path, even when there is no focus, top item or root.
bool TKVCustomFolderTreeView::ArrowKey(int Key, Qt::KeyboardModifiers Modifiers)
{
    TKVTreeItem *root = FItems->Root();
    if (!FFocused || !FTopItem || !root) return true;
    TKVTreeState s;
    s.Root = root;
    s.Focused = FFocused;
    s.TopItem = FTopItem;
    s.LastVisible = FLastVisible;
    s.TopRow = FOffset.y();
    s.PageRows = FM.PageRows;
    const TKVTreeMove m = KVArrowMove(KVTreeKeyOf(Key, Modifiers), Modifiers, s);
    // The focus was out of view, so the key only brings it back to the middle of the page and does
    // not move it.
    if (m.CenterOnly) {
        AlignFocused(amCenter);
        Paint();
        return true;
    }
    if (m.Toggle) {
        m.Toggle->SetExpanded(!m.Toggle->FExpanded);
        FollowHorizontally();
        Paint();
        return true;
    }
    TKVTreeItem *old = FFocused;
    TKVTreeItem *oldTop = FTopItem;
    const int oldX = FOffset.x();
    FFocused = m.Focus;
    if (m.Align >= 0) AlignFocused(TKVAlignMode(m.Align));
    FollowHorizontally();
    // A key that leaves the focus in place stops after aligning, so the quick search and the
    // change event stay as they are.
    if (FFocused == old) return true;
    DoFindChange(QString());
    // When neither the top item nor the horizontal offset changed, redrawing the old and new
    // focused items is enough; any scroll needs a full repaint.
    if (FTopItem == oldTop && FOffset.x() == oldX)
        DrawMoveItem(old, FFocused);
    else
        Paint();
    DoChange();
    return true;
}

void TKVCustomFolderTreeView::keyPressEvent(QKeyEvent *Event)
{
    // While input is blocked, keys are swallowed instead of passing to the parent widget.
    if (InputBlocked()) {
        Event->accept();
        return;
    }
    const TKVTreeKey key = KVTreeKeyOf(Event->key(), Event->modifiers());
    // Enter is checked first, then the navigation keys, then Backspace and printable text for the
    // quick search; anything else goes to the base class.
    if (key == tkSelect) {
        DoSelect();
        Event->accept();
        return;
    }
    if (key != tkNone) {
        ArrowKey(Event->key(), Event->modifiers());
        Event->accept();
        return;
    }
    if (Event->key() == Qt::Key_Backspace) {
        // Backspace arrives as character 8, so KVTreeCharAction handles it like any typed
        // character.
        CharTyped(QChar(8), false);
        Event->accept();
        return;
    }
    const QString text = Event->text();
    // Only single characters typed without Ctrl or Alt feed the quick search, so shortcuts pass
    // through to the base class.
    if (text.size() == 1 && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        CharTyped(text.at(0), Event->modifiers() & Qt::ShiftModifier);
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TKVCustomFolderTreeView::mousePressEvent(QMouseEvent *Event)
{
    setFocus(Qt::MouseFocusReason);
    // Cleared on every press, so a double click selects only when its press landed on an item.
    FItemClicked = false;
    if (InputBlocked()) return;
    const QPoint pos = Event->position().toPoint();
    if (TKVTreeItem *item = GetItemAt(pos.x(), pos.y())) {
        FItemClicked = true;
        if (item == FFocused) return;
        DoFindChange(QString());
        TKVTreeItem *old = FFocused;
        FFocused = item;
        // An item clicked below the last page row is scrolled to the bottom of the page; otherwise
        // only the two items are redrawn.
        if (item->FRowIndex < FOffset.y() + FM.PageRows) {
            DrawMoveItem(old, item);
        } else {
            AlignFocused(amBottom);
            Paint();
        }
        DoChange();
        return;
    }
    if (TKVTreeItem *button = GetButtonAt(pos.x(), pos.y())) {
        button->SetExpanded(!button->FExpanded);
        // When a collapse hides the focus, the focus moves to the collapsed branch itself so that
        // it never rests on a hidden item.
        if (FFocused && FFocused->HasAsParent(button)) SetFocused(button);
    }
}

void TKVCustomFolderTreeView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    if (FItemClicked && !InputBlocked()) DoSelect();
    QWidget::mouseDoubleClickEvent(Event);
    FItemClicked = false;
}

void TKVCustomFolderTreeView::wheelEvent(QWheelEvent *Event)
{
    // One wheel notch is 120 in angle-delta units, and the integer division drops partial deltas,
    // so a delta of 60 scrolls nothing. Example: a delta of 240 with three lines per notch moves
    // the view six rows up.
    const int notches = Event->angleDelta().y() / 120;
    if (notches != 0 && !InputBlocked())
        ScrollToRow(FOffset.y() - notches * QApplication::wheelScrollLines());
    Event->accept();
}

// --- quick search ----------------------------------------------------------------------------------

void TKVCustomFolderTreeView::DoFindChange(const QString &Text)
{
    // The composing state is dropped only when the previous text was empty, checked before the new
    // text is stored.
    if (FFindText.isEmpty()) FComposing = false;
    FFindText = Text;
    if (OnFindChange) OnFindChange(this, Text);
}

TKVTreeItem *TKVCustomFolderTreeView::QuickSearch(const QString &Text, bool FromCurrent) const
{
    return KVTreeQuickFind(*FItems, FFocused, Text, FromCurrent, FSearchAll);
}

void TKVCustomFolderTreeView::QuickSearch(const QString &Typed)
{
    // Searches the whole text from the focused item. If that fails and the text is longer than
    // what was just typed, it restarts after the focus with only the new character. Example: "ab"
    // matches nothing, so "b" is searched from the next item on.
    TKVTreeItem *item = QuickSearch(FFindText, true);
    if (item) {
        SetFocused(item);
    } else if (Typed.size() < FFindText.size()) {
        // While the input method is composing, the text is kept so that the next preedit can
        // replace its last character.
        if (FComposing) {
            DoFindChange(FFindText);
            return;
        }
        // The longer text matches nothing: start again with what was just typed, after the focus.
        FFindText = Typed;
        item = QuickSearch(FFindText, false);
        if (item) {
            SetFocused(item);
            DoFindChange(FFindText);
            return;
        }
    }
    // A failed search empties the text unless composing, so the next character starts a new
    // search.
    if (!item && !FComposing) FFindText.clear();
    DoFindChange(FFindText);
}

void TKVCustomFolderTreeView::FindNext()
{
    // There is nothing to repeat without a search text; when no further match exists, the search
    // ends and its text is cleared.
    if (FFindText.isEmpty()) return;
    if (TKVTreeItem *item = QuickSearch(FFindText, false))
        SetFocused(item);
    else
        DoFindChange(QString());
}

void TKVCustomFolderTreeView::CharTyped(QChar C, bool WithShift)
{
    // The action depends on the character, on Shift and on whether a search is running; with an
    // empty text, a Backspace or a leading dot is ignored.
    switch (KVTreeCharAction(C, WithShift, FFindText.isEmpty())) {
    case caIgnore:
        return;
    case caBackspace:
        FFindText.chop(1);
        FComposing = false;
        QuickSearch(QString());
        return;
    case caClear:
        DoFindChange(QString());
        return;
    case caAppend:
        FFindText += C;
        // The appended character is passed as the typed text so that a failed longer search can
        // restart with it alone.
        QuickSearch(QString(C));
        return;
    }
}

void TKVCustomFolderTreeView::inputMethodEvent(QInputMethodEvent *Event)
{
    if (InputBlocked()) {
        Event->accept();
        return;
    }
    const QString commit = Event->commitString();
    const QString preedit = Event->preeditString();
    // A composed syllable replaces the character it grew from.
    if (!commit.isEmpty() || !preedit.isEmpty()) {
        // A commit string wins over the preedit, and only the preedit's last character is used.
        const QChar c = !commit.isEmpty() ? commit.at(0) : preedit.back();
        // While composing, the last character of the search text is still being composed, so it is
        // overwritten instead of appended.
        if (FComposing && !FFindText.isEmpty())
            FFindText[FFindText.size() - 1] = c;
        else
            FFindText += c;
        // Composing continues only while nothing has been committed.
        FComposing = commit.isEmpty();
        QuickSearch(QString(c));
    } else if (FComposing) {
        FFindText.chop(1);
        FComposing = false;
        QuickSearch(QString());
    }
    Event->accept();
}

QVariant TKVCustomFolderTreeView::inputMethodQuery(Qt::InputMethodQuery Query) const
{
    // Reporting input methods as enabled is what makes Qt deliver inputMethodEvent to this widget.
    if (Query == Qt::ImEnabled) return true;
    return QWidget::inputMethodQuery(Query);
}
