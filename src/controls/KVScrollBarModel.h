#pragma once
// The skinned scroll bar's arithmetic and mouse state, without drawing, so it can be tested headless.
// The widget (KVScrollBar) forwards its setters and mouse events here and repaints on request.

#include <functional>

enum TScrollBarKind { sbHorizontal = 0, sbVertical = 1 };

enum TScrollCode {
    scLineUp,
    scLineDown,
    scPageUp,
    scPageDown,
    scPosition,
    scTrack,
    scTop,
    scBottom,
    scEndScroll
};

// Areas of the bar, as GetAreaAt reports them.
enum TKVScrollArea { saNone = 0, saThumb = 1, saFirstButton = 2, saSecondButton = 3, saTrack = 4 };

class TKVScrollBarModel
{
public:
    static constexpr int FirstRepeatDelay = 300;
    static constexpr int RepeatInterval = 80;

    TKVScrollBarModel();

    // Hooks the widget fills: the scroll and change events, a repaint, and the repeat timer's state.
    std::function<void(TScrollCode Code, int &ScrollPos)> OnScroll;
    std::function<void()> OnChange;
    std::function<void()> OnRepaint;
    std::function<void()> OnTimerChanged;

    TScrollBarKind Kind() const { return FKind; }
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int PageSize() const { return FPageSize; }
    int Position() const { return FPosition; }
    int SmallChange() const { return FSmallChange; }
    int LargeChange() const { return FLargeChange; }
    int ButtonSize() const { return FButtonSize; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // Writing the button length triggers nothing; every later calculation reads it.
    void SetButtonSize(int Value) { FButtonSize = Value; }
    // The control's size; the widget reports every resize here (then Resize runs).
    void SetSize(int Width, int Height);
    // Stores the kind and swaps width and height; false when nothing changed.
    bool SetKind(TScrollBarKind Value);

    void SetParams(int APosition, int AMin, int AMax);
    void SetPosition(int Value) { SetParams(Value, FMin, FMax); }
    void SetMin(int Value) { SetParams(FPosition, Value, FMax); }
    void SetMax(int Value) { SetParams(FPosition, FMin, Value); }
    void SetPageSize(int Value);
    void SetSmallChange(int Value);
    void SetLargeChange(int Value);

    int UpperLimit() const;
    int GetScrollWidth() const;
    int GetAreaAt(int X, int Y) const;
    void Scroll(TScrollCode Code, int &ScrollPos);
    void Change();
    void UpdateThumbWidth();
    void RecalcThumbPos();
    void Resize();

    // Mouse and timer input.
    void MouseDown(int X, int Y);
    void MouseMove(int X, int Y, bool LeftHeld);
    void MouseUp(int X, int Y);
    void MouseLeave();
    void DoScrollTimer();

    int ThumbPos() const { return FThumbPos; }
    int ThumbLength() const { return FThumbLength; }
    int HotArea() const { return FHotArea; }
    int PressedArea() const { return FPressedArea; }
    bool Dragging() const { return FDragging; }
    bool TimerEnabled() const { return FTimerEnabled; }
    int TimerInterval() const { return FTimerInterval; }

private:
    int Length() const { return FKind == sbVertical ? FHeight : FWidth; }
    int Thickness() const { return FKind == sbVertical ? FWidth : FHeight; }
    int Along(int X, int Y) const { return FKind == sbVertical ? Y : X; }
    void ThumbMoved(int X, int Y);
    void SetTimer(bool Enabled, int Interval);
    void Repaint();

    TScrollBarKind FKind = sbVertical;
    int FMin = 0;
    int FMax = 100;
    int FPageSize = 0;
    int FPosition = 0;
    int FSmallChange = 1;
    int FLargeChange = 1;
    int FButtonSize = 16;
    int FWidth = 18;
    int FHeight = 200;

    int FThumbLength = 0;
    int FThumbPos = 0;
    int FHotArea = saNone;
    int FPressedArea = saNone;
    bool FMouseDown = false;
    bool FDragging = false;
    int FLastX = 0;
    int FLastY = 0;
    int FGrabX = 0;
    int FGrabY = 0;
    bool FTimerEnabled = false;
    int FTimerInterval = RepeatInterval;
};
