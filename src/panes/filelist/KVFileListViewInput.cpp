// Keys, mouse and wheel of the file list control: focus moves per list style, selection by
// keyboard, mouse, range and selection area, the header click and wheel scrolling.

#include "panes/filelist/KVFileListView.h"

#include "controls/KVScrollBar.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace Kvfilelistview {

namespace {

bool IsNavKey(int Key, TKVNavKey &Nav)
{
    switch (Key) {
    case Qt::Key_PageUp:
        Nav = nkPageUp;
        return true;
    case Qt::Key_PageDown:
        Nav = nkPageDown;
        return true;
    case Qt::Key_End:
        Nav = nkEnd;
        return true;
    case Qt::Key_Home:
        Nav = nkHome;
        return true;
    case Qt::Key_Left:
        Nav = nkLeft;
        return true;
    case Qt::Key_Up:
        Nav = nkUp;
        return true;
    case Qt::Key_Right:
        Nav = nkRight;
        return true;
    case Qt::Key_Down:
        Nav = nkDown;
        return true;
    // The bracket keys by position: with Shift held they arrive as braces.
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        Nav = nkBracketOpen;
        return true;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        Nav = nkBracketClose;
        return true;
    default:
        return false;
    }
}

Qt::KeyboardModifiers Mods(Qt::KeyboardModifiers M)
{
    return M & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}
} // namespace

// --- keyboard -----------------------------------------------------------------------------------

void TKVCustomFileListView::ScrollHorizontally(int Delta)
{
    if (!FHScrollBar->isVisibleTo(this)) return;
    int pos = std::max(0, FLayout.ScrollLeft + Delta);
    FHScrollBar->Scroll(scPosition, pos);
    FLayout.ScrollLeft = FHScrollBar->Position();
    Repaint();
}

// Moves the focus for a navigation key and, while a Shift anchor is held, extends the selection to
// it; it returns early on blocked input, keys other than navigation keys, or an empty list.
void TKVCustomFileListView::ArrowKey(int Key, Qt::KeyboardModifiers Shift)
{
    TKVNavKey nav;
    if (InputBlocked() || !IsNavKey(Key, nav) || FFileList->Count() == 0) return;
    const bool ctrl = Shift & Qt::ControlModifier;
    const bool shift = Shift & Qt::ShiftModifier;
    const TKVListStyle style = FLayout.ListStyle;
    // Left and Right scroll the details view plain, with Shift and with Shift and Ctrl alike.
    if (style == qlsDetails && (nav == nkLeft || nav == nkRight)) {
        // Left and Right with Ctrl alone do nothing in the details view, but the key is still used
        // up here, so the focus does not move.
        if (!ctrl || shift) ScrollHorizontally(nav == nkLeft ? -20 : 20);
        return;
    }
    // In the preview styles, End, Home and the bracket keys move the focus with any modifiers; the
    // other keys move it only with Ctrl held and Shift not held.
    if ((style == qlsPreview1 || style == qlsPreview2) && !(ctrl && !shift) && nav != nkEnd &&
        nav != nkHome && nav != nkBracketOpen && nav != nkBracketClose)
        return;
    const int a = FItemIndex;
    // ArrowTarget works out the new index from the current focus a; KVNoTarget means the key has
    // nowhere to go.
    int t = FLayout.ArrowTarget(nav, ctrl, shift, a);
    if (t == KVNoTarget) return;
    // A target beyond either end is pulled back to the list, e.g. with 10 items a target of 12
    // becomes 9.
    t = std::clamp(t, 0, FFileList->Count() - 1);
    // An unchanged index leaves the selection and the quick search as they are.
    if (t == a) return;
    SetItemIndex(t);
    // Ctrl+Shift adds the span from the old focus a to t and keeps the earlier selection. Shift
    // alone replaces the selection with anchor..t: anchor 3, focus 5, Shift+Down gives 3..6.
    if (shift && FShiftAnchor != -1) {
        FSelectedFiles->BeginUpdate();
        if (!ctrl) ClearSelection();
        SelectRange(ctrl ? a : FShiftAnchor, t);
        FSelectedFiles->EndUpdate();
        DoSelectChange();
    }
    // Any focus move clears the quick search text.
    DoSearchChange(QString());
}

void TKVCustomFileListView::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    // Pressing Shift fixes the range anchor at the current focus. Shift auto-repeat is filtered
    // out in keyPressEvent, so the anchor stays where Shift first went down.
    if (Key == Qt::Key_Shift) FShiftAnchor = FItemIndex;
    TKVNavKey nav;
    if (FFileList->Count() > 0 && IsNavKey(Key, nav)) {
        const Qt::KeyboardModifiers m = Mods(Shift);
        // Only navigation keys reach ArrowKey. They pass with no modifier, with Shift, or with
        // Shift+Ctrl. Ctrl alone passes only for PageUp, PageDown, End and Home. Any combination
        // with Alt or Meta never passes, so Ctrl+Down is dropped here.
        const bool ctrlOnly = m == Qt::ControlModifier;
        const bool plain =
            m == Qt::NoModifier || m == Qt::ShiftModifier || m == (Qt::ShiftModifier | Qt::ControlModifier);
        const bool ctrlKey = nav == nkPageUp || nav == nkPageDown || nav == nkEnd || nav == nkHome;
        if ((ctrlOnly && ctrlKey) || plain) ArrowKey(Key, m);
    }
    // The handler gets Key by reference, so it can change the key code that a caller such as
    // TKVFileListView::KeyDown checks after this returns.
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TKVFileListView::KeyDown(int &Key, Qt::KeyboardModifiers Shift)
{
    TKVCustomFileListView::KeyDown(Key, Shift);
    // Return or Enter runs the focused item only when no modifier is held and the list is not
    // empty.
    if (FileList()->Count() > 0 && Mods(Shift) == Qt::NoModifier &&
        (Key == Qt::Key_Return || Key == Qt::Key_Enter))
        DoExecute(GetItemFocused());
}

void TKVCustomFileListView::keyPressEvent(QKeyEvent *Event)
{
    // Without this, Shift auto-repeat would move the range anchor to each new focus through
    // KeyDown.
    if (Event->key() == Qt::Key_Shift && Event->isAutoRepeat()) return;
    if (InputBlocked()) {
        Event->accept();
        return;
    }
    int key = Event->key();
    KeyDown(key, Event->modifiers());
    const QString text = Event->text();
    // A single typed character without Ctrl, Alt or Meta goes to the quick search. For example,
    // 'A' typed without Shift gives isUpper true against shift false, so it is flagged as coming
    // from Caps Lock.
    if (text.size() == 1 &&
        !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        // X11 tells no Caps Lock state: a letter whose case disagrees with Shift came from it.
        const QChar c = text.front();
        const bool shift = Event->modifiers() & Qt::ShiftModifier;
        FQuickSearch.KeyChar(c, c.isLetter() && c.isUpper() != shift);
    }
    Event->accept();
}

void TKVCustomFileListView::inputMethodEvent(QInputMethodEvent *Event)
{
    // The whole composed text searches: an input method may commit a word at once.
    if (InputBlocked()) {
        Event->accept();
        return;
    }
    const QString commit = Event->commitString();
    const QString preedit = Event->preeditString();
    // A committed string takes precedence over the preedit text. An event with neither string ends
    // a composition that is in progress.
    if (!commit.isEmpty())
        FQuickSearch.ImeComposition(commit, true);
    else if (!preedit.isEmpty())
        FQuickSearch.ImeComposition(preedit, false);
    else if (FQuickSearch.ImeComposing)
        FQuickSearch.ImeComposition(QString(), false);
    Event->accept();
}

void TKVCustomFileListView::keyReleaseEvent(QKeyEvent *Event)
{
    if (Event->isAutoRepeat()) return;
    int key = Event->key();
    // Releasing Shift drops the keyboard anchor. The mouse anchor and range end are kept while an
    // area drag is running, so the drag can go on.
    if (key == Qt::Key_Shift) {
        FShiftAnchor = -1;
        if (!FAreaDragging) {
            FMouseAnchor = nullptr;
            FMouseRangeEnd = nullptr;
        }
    }
    if (OnKeyUp) OnKeyUp(this, key, Event->modifiers());
}

// --- mouse --------------------------------------------------------------------------------------

void TKVCustomFileListView::mousePressEvent(QMouseEvent *Event)
{
    // Focus is taken even when input is blocked.
    setFocus(Qt::MouseFocusReason);
    if (InputBlocked()) return;
    const int x = int(Event->position().x());
    const int y = int(Event->position().y());
    const Qt::MouseButton button = Event->button();
    const Qt::KeyboardModifiers m = Mods(Event->modifiers());
    const bool ctrl = m & Qt::ControlModifier;
    const bool shift = m & Qt::ShiftModifier;
    // A header press counts only for the left button in the details header; mouseReleaseEvent
    // checks it again before raising a column click.
    FHeaderPressed = button == Qt::LeftButton && FLayout.ListStyle == qlsDetails && y < FLayout.HeaderHeight;
    TKVFileItem *e = GetItemAt(x, y);
    if (e && e->Clickable) {
        if (button == Qt::LeftButton && ctrl && !shift) {
            TKVFileItem *focused = GetItemFocused();
            // If nothing is selected, the focused item is selected first, so a Ctrl-click adds to
            // it. With focus on 2 and no selection, Ctrl-clicking 5 leaves 2 and 5 selected.
            if (GetSelCount() == 0 && focused && focused->Clickable && !focused->Selected() && focused != e)
                SetSelectedFlag(focused->Index(), true);
            Select(e->Index(), !e->Selected());
        } else if (button == Qt::LeftButton && shift) {
            TKVFileItem *anchor = FMouseAnchor;
            // With no mouse anchor held, the focused item becomes the anchor. If there is no
            // focused item, no range is selected, but the clicked item is still recorded as the
            // range end.
            if (!anchor) {
                anchor = GetItemFocused();
                FMouseAnchor = anchor;
            } else if (!ctrl && FMouseRangeEnd) {
                FSelectedFiles->BeginUpdate();
                ClearSelection();
                FSelectedFiles->EndUpdate();
            }
            FMouseRangeEnd = e;
            if (anchor) SelectRange(anchor->Index(), e->Index());
            DoSelectChange();
        }
        // The focus moves only after the selection change, so the pre-selection above sees the old
        // focus.
        SetItemFocused(e);
        DoSearchChange(QString());
    }
    if (button == Qt::LeftButton && FLayout.ListStyle != qlsThumbnails) {
        // In the styles other than thumbnails, a press on an item's selection area toggles that
        // item and makes it both anchor and range end for the drag handled in mouseMoveEvent.
        if (TKVFileItem *area = GetSelAreaAt(x, y)) {
            FAreaDragging = true;
            FMouseAnchor = area;
            FMouseRangeEnd = area;
            Select(area->Index(), !area->Selected());
        }
    }
    if (OnMouseDown) OnMouseDown(this, button, Event->modifiers(), x, y);
}

void TKVCustomFileListView::mouseMoveEvent(QMouseEvent *Event)
{
    if (InputBlocked()) return;
    const int x = int(Event->position().x());
    const int y = int(Event->position().y());
    // Drag selection needs the left button held, a style other than thumbnails, and an anchor set
    // at the press.
    if ((Event->buttons() & Qt::LeftButton) && FLayout.ListStyle != qlsThumbnails && FMouseAnchor) {
        if (TKVFileItem *e = GetItemAt(x, y)) {
            // The selection is redone only when the pointer moves onto a different item.
            if (e != FMouseRangeEnd) {
                FSelectedFiles->BeginUpdate();
                // The previous range is undone first. With Ctrl held, only anchor..old end is
                // unselected, and the rest of the selection stays. For example, anchor 4, old end
                // 7, moved to 5: 4..7 is cleared, then 4..5 is selected.
                if (FMouseRangeEnd && FMouseRangeEnd != FMouseAnchor) {
                    if (Event->modifiers() & Qt::ControlModifier) {
                        const int from = std::min(FMouseAnchor->Index(), FMouseRangeEnd->Index());
                        const int to = std::max(FMouseAnchor->Index(), FMouseRangeEnd->Index());
                        for (int i = from; i <= to; ++i)
                            SetSelectedFlag(i, false);
                    } else {
                        ClearSelection();
                    }
                }
                SelectRange(FMouseAnchor->Index(), e->Index());
                FMouseRangeEnd = e;
                FSelectedFiles->EndUpdate();
                DoSelectChange();
            }
        }
    }
    // Listeners always get NoButton here, whatever buttons are held.
    if (OnMouseMove) OnMouseMove(this, Qt::NoButton, Event->modifiers(), x, y);
}

void TKVCustomFileListView::mouseReleaseEvent(QMouseEvent *Event)
{
    const int x = int(Event->position().x());
    const int y = int(Event->position().y());
    // The drag and the mouse anchors end before the blocked-input check, so blocked input cannot
    // leave a drag running.
    FAreaDragging = false;
    FMouseAnchor = nullptr;
    FMouseRangeEnd = nullptr;
    if (InputBlocked()) {
        FHeaderPressed = false;
        return;
    }
    // The header click: a press and release in the details header.
    if (FHeaderPressed && Event->button() == Qt::LeftButton && FLayout.ListStyle == qlsDetails &&
        y < FLayout.HeaderHeight) {
        // Columns start after the header width, shifted by the horizontal scroll. Hidden and
        // zero-width fields are skipped without moving x0. With header width 20, no scroll and
        // widths 100 and 80, x=150 falls in the second field (120..200). A point exactly on a
        // border hits no column.
        int x0 = FLayout.GetListHeaderWidth() - FLayout.ScrollLeft;
        for (int i = 0; i < FFields->GetCount(); ++i) {
            const TKVFileListField *f = FFields->GetItems(i);
            if (!f->Visible || !f->Shown || f->Width == 0) continue;
            if (x0 + f->Width >= 0 && x0 < x && x < x0 + f->Width) {
                if (OnColumnClick) OnColumnClick(this, f->Field);
                break;
            }
            x0 += f->Width;
        }
    }
    FHeaderPressed = false;
    if (OnMouseUp) OnMouseUp(this, Event->button(), Event->modifiers(), x, y);
}

void TKVCustomFileListView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    setFocus(Qt::MouseFocusReason);
    if (Event->button() == Qt::LeftButton && !InputBlocked()) DblClick();
}

void TKVCustomFileListView::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TKVFileListView::DblClick()
{
    // The cursor position is read when this is called, not taken from the click event.
    const QPoint p = mapFromGlobal(QCursor::pos());
    // A double-click on a selection area does not run the item; elsewhere on an item it runs it.
    // OnDblClick is raised in both cases.
    const bool inArea = ListStyle() != qlsThumbnails && GetSelAreaAt(p.x(), p.y());
    if (!inArea && GetItemAt(p.x(), p.y())) DoExecute(GetItemAt(p.x(), p.y()));
    TKVCustomFileListView::DblClick();
}

void TKVCustomFileListView::wheelEvent(QWheelEvent *Event)
{
    const int count = FFileList->Count();
    if (InputBlocked()) {
        Event->accept();
        return;
    }
    // A sideways wheel never scrolls the list; it is only kept from the parent while there is
    // something to scroll sideways.
    if (Event->angleDelta().y() == 0 && Event->angleDelta().x() != 0) {
        Event->setAccepted(FHScrollBar->isVisibleTo(this));
        return;
    }
    TKVScrollBar *bar = nullptr;
    // Names and auto lists scroll sideways with the vertical wheel. Details and thumbnails scroll
    // vertically. Any other style takes in the wheel without scrolling.
    switch (FLayout.ListStyle) {
    case qlsAuto:
    case qlsNames:
        bar = FHScrollBar;
        break;
    case qlsDetails:
    case qlsThumbnails:
        bar = FVScrollBar;
        break;
    default:
        Event->accept();
        return;
    }
    // The event is ignored on an empty list or a hidden bar, which lets the parent scroll.
    if (count == 0 || !bar->isVisibleTo(this)) {
        Event->ignore();
        return;
    }
    const int delta = Event->angleDelta().y();
    if (delta == 0) {
        Event->accept();
        return;
    }
    int step = bar->SmallChange();
    // Each event moves one step whatever the size of the delta; a negative delta moves forward.
    // Unless page steps are used, details multiply the step by the system lines per notch:
    // SmallChange 1 and 3 lines give 3 rows.
    if (FLayout.ListStyle == qlsDetails && !FLayout.PageSteps()) step *= QApplication::wheelScrollLines();
    int pos = bar->Position() + (delta < 0 ? step : -step);
    bar->Scroll(scPosition, pos);
    Event->accept();
}

} // namespace Kvfilelistview
