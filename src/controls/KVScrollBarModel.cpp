#include "controls/KVScrollBarModel.h"

#include <algorithm>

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
    return FPageSize > 0 ? FMax - FPageSize + 1 : FMax;
}

int TKVScrollBarModel::GetScrollWidth() const
{
    return Length() - 2 * FButtonSize;
}

int TKVScrollBarModel::GetAreaAt(int X, int Y) const
{
    if (X < 0 || Y < 0 || X > FWidth || Y > FHeight) return saNone;
    const int C = Along(X, Y);
    const int Len = Length();
    if (FThumbPos < C && C < FThumbPos + FThumbLength) return saThumb;
    if (0 < C && C < FButtonSize) return saFirstButton;
    if (Len - FButtonSize < C && C < Len) return saSecondButton;
    return saTrack;
}

void TKVScrollBarModel::Scroll(TScrollCode Code, int &ScrollPos)
{
    if (ScrollPos == FPosition) return;
    int Pos = ScrollPos;
    if (Pos < FMin)
        Pos = FMin;
    else if (Pos > UpperLimit())
        Pos = UpperLimit();
    if (Pos == FPosition) return;
    ScrollPos = Pos;
    if (OnScroll) OnScroll(Code, ScrollPos);
    FPosition = ScrollPos;
    if (!FDragging) RecalcThumbPos();
    Repaint();
}

void TKVScrollBarModel::SetParams(int APosition, int AMin, int AMax)
{
    bool BoundsChanged = false;
    if (AMin < AMax) {
        if (AMin != FMin) {
            FMin = AMin;
            BoundsChanged = true;
        }
        if (AMax != FMax) {
            FMax = AMax;
            BoundsChanged = true;
            if (FPageSize > FMax) FPageSize = FMax;
        }
    }
    if (APosition != -1 && APosition != FPosition) {
        int Pos = APosition;
        Scroll(scPosition, Pos);
    } else if (!BoundsChanged) {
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
        int Pos = FMin;
        Scroll(scPosition, Pos);
    } else if (FPosition > UpperLimit()) {
        int Pos = UpperLimit();
        Scroll(scPosition, Pos);
    }
    if (OnChange) OnChange();
}

void TKVScrollBarModel::UpdateThumbWidth()
{
    // A bar shorter than its two buttons has no track; never let the thumb go negative.
    const qint64 Track = std::max(GetScrollWidth(), 0);
    const qint64 Range = qint64(FMax) - FMin + 1;
    qint64 Len = Range != 0 ? Track * FPageSize / Range : 0;
    Len = std::max<qint64>(Len, Thickness());
    Len = std::max<qint64>(Len, 20);
    Len = std::min(Len, Track);
    FThumbLength = int(Len);
    RecalcThumbPos();
}

void TKVScrollBarModel::RecalcThumbPos()
{
    const qint64 Free = std::max(GetScrollWidth(), 0) - FThumbLength;
    const qint64 Divisor = FPageSize != 0 ? qint64(FMax) - FMin - FPageSize + 1 : qint64(FMax) - FMin;
    qint64 Offset = 0;
    // 64-bit products: a pixel range times a large position overflows an int.
    if (Divisor > 0)
        Offset =
            std::clamp<qint64>(Free * (qint64(FPosition) - FMin) / Divisor, 0, std::max<qint64>(Free, 0));
    FThumbPos = FButtonSize + int(Offset);
}

void TKVScrollBarModel::Resize()
{
    UpdateThumbWidth();
    RecalcThumbPos();
}

void TKVScrollBarModel::ThumbMoved(int X, int Y)
{
    const int Hi = Length() - FThumbLength - FButtonSize;
    const int NewPos = std::max(FButtonSize, std::min(Along(X, Y) - Along(FGrabX, FGrabY), Hi));
    FThumbPos = NewPos;
    const qint64 D = NewPos - FButtonSize;
    const qint64 Free = std::max(GetScrollWidth(), 0) - FThumbLength;
    int Pos = FPosition;
    if (FPageSize != 0) {
        if (D >= Free)
            Pos = UpperLimit();
        else
            Pos = int((qint64(FMax) - FMin - FPageSize + 1) * D / Free + FMin);
    } else if (Free > 0) {
        Pos = int((qint64(FMax) - FMin) * D / Free + FMin);
    }
    if (Pos == FPosition)
        Repaint();
    else
        Scroll(scTrack, Pos);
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
    const int Area = GetAreaAt(X, Y);
    if (Area != FHotArea) {
        FHotArea = Area;
        Repaint();
    }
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
    SetTimer(FTimerEnabled, RepeatInterval);
    int Pos = 0;
    switch (FPressedArea) {
    case saFirstButton:
        Pos = FPosition - FSmallChange;
        Scroll(scLineUp, Pos);
        break;
    case saSecondButton:
        Pos = FPosition + FSmallChange;
        Scroll(scLineDown, Pos);
        break;
    case saTrack: {
        const int C = Along(FLastX, FLastY);
        if (C < FThumbPos) {
            Pos = FPosition - FLargeChange;
            Scroll(scPageUp, Pos);
        } else if (C <= FThumbPos + FThumbLength) {
            SetTimer(false, FTimerInterval);
        } else {
            Pos = FPosition + FLargeChange;
            Scroll(scPageDown, Pos);
        }
        break;
    }
    default:
        break;
    }
}
