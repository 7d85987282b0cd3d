/*
 * Holds a scroll bar's range, position and steps and turns them into the thumb's pixel length and
 * offset, using the size the widget reports. Setters go through SetParams and Scroll, which clamps
 * a position into Min..UpperLimit, lets OnScroll adjust it, stores it and moves the thumb. Change
 * then clamps after bound changes and fires OnChange. Mouse input sets the hot and pressed areas,
 * drags the thumb, or steps repeatedly through DoScrollTimer, with the timer kept as a flag and
 * interval reported through OnTimerChanged.
 */
#include "controls/KVScrollBarModel.h"

#include <algorithm>

// The defaults give a 168-pixel track between 16-pixel buttons; with no page size the thumb takes
// the larger of 18 and 20 pixels and starts at 16.
TKVScrollBarModel::TKVScrollBarModel()
{
    UpdateThumbWidth();
}

void TKVScrollBarModel::Repaint()
{
    if (OnRepaint) OnRepaint();
}

void TKVScrollBarModel::SetTimer(bool Enabled, int Interval)
{
    // Only a real change reaches OnTimerChanged, so repeating the same state does not restart the
    // widget's timer.
    if (Enabled == FTimerEnabled && Interval == FTimerInterval) return;
    FTimerEnabled = Enabled;
    FTimerInterval = Interval;
    if (OnTimerChanged) OnTimerChanged();
}

void TKVScrollBarModel::SetSize(int Width, int Height)
{
    if (Width == FWidth && Height == FHeight) return;
    FWidth = Width;
    FHeight = Height;
    Resize();
}

bool TKVScrollBarModel::SetKind(TScrollBarKind Value)
{
    if (Value == FKind) return false;
    FKind = Value;
    std::swap(FWidth, FHeight);
    Resize();
    Repaint();
    return true;
}

int TKVScrollBarModel::UpperLimit() const
{
    // With Max 100 and a page of 10 this is 91, so the last page ends on 100; without a page it is
    // Max.
    return FPageSize > 0 ? FMax - FPageSize + 1 : FMax;
}

int TKVScrollBarModel::GetScrollWidth() const
{
    return Length() - 2 * FButtonSize;
}

int TKVScrollBarModel::GetAreaAt(int X, int Y) const
{
    // The tests along the bar are strict, so edge pixels such as 0 and ButtonSize count as track.
    // The thumb is tested first and wins where it meets a button.
    if (X < 0 || Y < 0 || X > FWidth || Y > FHeight) return saNone;
    const int c = Along(X, Y);
    const int len = Length();
    if (FThumbPos < c && c < FThumbPos + FThumbLength) return saThumb;
    if (0 < c && c < FButtonSize) return saFirstButton;
    if (len - FButtonSize < c && c < len) return saSecondButton;
    return saTrack;
}

void TKVScrollBarModel::Scroll(TScrollCode Code, int &ScrollPos)
{
    // A request equal to the position, before or after clamping, fires nothing. The value the
    // handler leaves in ScrollPos is stored without clamping again. During a drag the thumb
    // already follows the pointer.
    if (ScrollPos == FPosition) return;
    int pos = ScrollPos;
    if (pos < FMin)
        pos = FMin;
    else if (pos > UpperLimit())
        pos = UpperLimit();
    if (pos == FPosition) return;
    ScrollPos = pos;
    if (OnScroll) OnScroll(Code, ScrollPos);
    FPosition = ScrollPos;
    if (!FDragging) RecalcThumbPos();
    Repaint();
}

void TKVScrollBarModel::SetParams(int APosition, int AMin, int AMax)
{
    // Bounds are taken only when AMin < AMax, and a new Max also cuts the page size to it. The
    // closing Change clamps the position: lowering Max to 50 with Position 80 and no page scrolls
    // to 50.
    bool boundsChanged = false;
    if (AMin < AMax) {
        if (AMin != FMin) {
            FMin = AMin;
            boundsChanged = true;
        }
        if (AMax != FMax) {
            FMax = AMax;
            boundsChanged = true;
            if (FPageSize > FMax) FPageSize = FMax;
        }
    }
    if (APosition != -1 && APosition != FPosition) {
        int pos = APosition;
        Scroll(scPosition, pos);
    } else if (!boundsChanged) {
        return;
    }
    UpdateThumbWidth();
    Repaint();
    Change();
}

void TKVScrollBarModel::SetPageSize(int Value)
{
    if (Value == FPageSize) return;
    FPageSize = std::min(Value, FMax);
    UpdateThumbWidth();
    Repaint();
}

void TKVScrollBarModel::SetSmallChange(int Value)
{
    if (Value == FSmallChange) return;
    FSmallChange = Value;
    Change();
}

void TKVScrollBarModel::SetLargeChange(int Value)
{
    if (Value == FLargeChange) return;
    FLargeChange = Value;
    Change();
}

void TKVScrollBarModel::Change()
{
    if (FPosition < FMin) {
        int pos = FMin;
        Scroll(scPosition, pos);
    } else if (FPosition > UpperLimit()) {
        int pos = UpperLimit();
        Scroll(scPosition, pos);
    }
    if (OnChange) OnChange();
}

void TKVScrollBarModel::UpdateThumbWidth()
{
    // A bar shorter than its two buttons has no track; never let the thumb go negative.
    const qint64 track = std::max(GetScrollWidth(), 0);
    const qint64 range = qint64(FMax) - FMin + 1;
    // Track 168, page 10 and range 101 give 16, raised to the thickness (18) and to 20, then
    // capped at the track.
    qint64 len = range != 0 ? track * FPageSize / range : 0;
    len = std::max<qint64>(len, Thickness());
    len = std::max<qint64>(len, 20);
    len = std::min(len, track);
    FThumbLength = int(len);
    RecalcThumbPos();
}

void TKVScrollBarModel::RecalcThumbPos()
{
    // Free 148, Max 100, page 10 (divisor 91) and Position 45 give 148 * 45 / 91 = 73, so the
    // thumb starts at 89. A divisor of zero or less leaves it at the track's start.
    const qint64 free = std::max(GetScrollWidth(), 0) - FThumbLength;
    const qint64 divisor = FPageSize != 0 ? qint64(FMax) - FMin - FPageSize + 1 : qint64(FMax) - FMin;
    qint64 offset = 0;
    // 64-bit products: a pixel range times a large position overflows an int.
    if (divisor > 0)
        offset =
            std::clamp<qint64>(free * (qint64(FPosition) - FMin) / divisor, 0, std::max<qint64>(free, 0));
    FThumbPos = FButtonSize + int(offset);
}

void TKVScrollBarModel::Resize()
{
    UpdateThumbWidth();
    RecalcThumbPos();
}

void TKVScrollBarModel::ThumbMoved(int X, int Y)
{
    // The thumb keeps the grab offset from MouseDown and stays between the buttons. With 91 steps
    // over 148 free pixels, 74 pixels give position 45. Reaching the end snaps to UpperLimit, so
    // rounding cannot stop short.
    const int hi = Length() - FThumbLength - FButtonSize;
    const int newPos = std::max(FButtonSize, std::min(Along(X, Y) - Along(FGrabX, FGrabY), hi));
    FThumbPos = newPos;
    const qint64 d = newPos - FButtonSize;
    const qint64 free = std::max(GetScrollWidth(), 0) - FThumbLength;
    int pos = FPosition;
    if (FPageSize != 0) {
        if (d >= free)
            pos = UpperLimit();
        else
            pos = int((qint64(FMax) - FMin - FPageSize + 1) * d / free + FMin);
    } else if (free > 0) {
        pos = int((qint64(FMax) - FMin) * d / free + FMin);
    }
    if (pos == FPosition)
        Repaint();
    else
        Scroll(scTrack, pos);
}

void TKVScrollBarModel::MouseDown(int X, int Y)
{
    FMouseDown = true;
    FLastX = X;
    FLastY = Y;
    FPressedArea = GetAreaAt(X, Y);
    if (FPressedArea == saThumb) {
        FDragging = true;
        FGrabX = X - FThumbPos;
        FGrabY = Y - FThumbPos;
    } else if (FPressedArea != saNone) {
        // A button or track press steps once right away, then waits 300 ms before repeating.
        DoScrollTimer();
        SetTimer(true, FirstRepeatDelay);
    }
    Repaint();
}

void TKVScrollBarModel::MouseMove(int X, int Y, bool LeftHeld)
{
    if (FDragging) {
        FLastX = X;
        FLastY = Y;
        if (FPressedArea == saThumb) ThumbMoved(X, Y);
        return;
    }
    const int area = GetAreaAt(X, Y);
    if (area != FHotArea) {
        FHotArea = area;
        Repaint();
    }
    // Leaving the pressed area pauses the repeat; returning to a pressed button resumes it, but a
    // track press stays paused.
    if (LeftHeld && FMouseDown) {
        FLastX = X;
        FLastY = Y;
        if (FHotArea != FPressedArea)
            SetTimer(false, FTimerInterval);
        else if (FPressedArea == saFirstButton || FPressedArea == saSecondButton)
            SetTimer(true, FTimerInterval);
    }
}

void TKVScrollBarModel::MouseUp(int X, int Y)
{
    if (!FMouseDown) return;
    FMouseDown = false;
    FLastX = X;
    FLastY = Y;
    FPressedArea = saNone;
    FHotArea = saNone;
    FDragging = false;
    SetTimer(false, FTimerInterval);
    RecalcThumbPos();
    Repaint();
}

void TKVScrollBarModel::MouseLeave()
{
    FHotArea = saNone;
    SetTimer(false, FTimerInterval);
    Repaint();
}

void TKVScrollBarModel::DoScrollTimer()
{
    // After the first 300 ms wait the repeat runs every 80 ms. Track presses page toward the
    // pointer and stop once the thumb reaches it.
    SetTimer(FTimerEnabled, RepeatInterval);
    int pos = 0;
    switch (FPressedArea) {
    case saFirstButton:
        pos = FPosition - FSmallChange;
        Scroll(scLineUp, pos);
        break;
    case saSecondButton:
        pos = FPosition + FSmallChange;
        Scroll(scLineDown, pos);
        break;
    case saTrack: {
        const int c = Along(FLastX, FLastY);
        if (c < FThumbPos) {
            pos = FPosition - FLargeChange;
            Scroll(scPageUp, pos);
        } else if (c <= FThumbPos + FThumbLength) {
            SetTimer(false, FTimerInterval);
        } else {
            pos = FPosition + FLargeChange;
            Scroll(scPageDown, pos);
        }
        break;
    }
    default:
        break;
    }
}
