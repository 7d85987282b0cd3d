#pragma once
// The press, click, drop-down and check rules the image button and the PNG button share, without a
// widget: the button reports its mouse presses and releases and fills the hooks, so the rules can
// be checked with a table of event sequences.

#include "controls/KVButtonTypes.h"

#include <functional>

// Where the two buttons differ.
struct TKVButtonRules
{
    // A check button ignores its drop-down menu (PNG button) or opens it like any button (image button).
    bool CheckIgnoresMenu = false;
    // A press on a button held down by its check state neither shows it pressed nor opens the menu
    // (PNG button); otherwise a press shows an up button pressed and always runs the drop-down step.
    bool PressIgnoredWhileDown = false;
    // A release ends the pressed look only when the press showed it (PNG button), or whenever the
    // button is still down without an open menu (image button).
    bool ReleaseEndsOwnPressOnly = false;
};

class TKVButtonPress
{
public:
    explicit TKVButtonPress(TKVButtonRules Rules) : FRules(Rules) {}

    std::function<bool()> HasMenu;
    // Shows the menu and waits until it closes; false when the button was destroyed meanwhile.
    std::function<bool()> RunMenu;
    std::function<TKVButtonState()> State;
    std::function<void(int Wanted)> SetState;
    std::function<void()> Toggled; // the check state changed: repaint
    std::function<void()> DoClick;

    bool CheckButton = false;
    bool Down = false; // the check state
    bool MenuOpen() const { return FMenuOpen; }
    bool InClick() const { return FInClick; }

    // A left-button press on an enabled button. False when the button was destroyed meanwhile.
    bool Press();
    // A button release, inside the button or not. False when the button was destroyed.
    bool Release(bool Left, bool Inside);
    // A click: opens the menu, or toggles the check state, then fires the click. False when the
    // button was destroyed while its menu was open.
    bool Click();

private:
    bool DropDown();
    bool MenuApplies() const { return HasMenu() && !(FRules.CheckIgnoresMenu && CheckButton); }

    TKVButtonRules FRules;
    bool FMenuOpen = false;
    bool FInClick = false;
    bool FClicked = false;  // a left press began here and may end in a click
    bool FPressing = false; // the press showed the button pressed
};
