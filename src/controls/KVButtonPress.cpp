/*
 * Runs a button's press, release and click through shared flags: FClicked marks a press still
 * waiting for its release, FPressing a press that set the down state itself, FMenuOpen an open
 * menu, and FInClick a click in progress. Press sets the down state according to FRules and calls
 * DropDown, which clicks at once when HasMenu is true. Otherwise Release clicks when the left
 * button ends inside. A false result from Click or RunMenu is passed straight up.
 */
#include "controls/KVButtonPress.h"

bool TKVButtonPress::Press()
{
    // A press during a click changes no state.
    if (FInClick) return true;
    FClicked = true;
    if (FRules.PressIgnoredWhileDown) {
        FPressing = true;
        if (Down) return true;
        SetState(kbsDown);
    } else if (State() == kbsUp) {
        SetState(kbsDown);
    }
    return DropDown();
}

bool TKVButtonPress::DropDown()
{
    if (FInClick) {
        FMenuOpen = false;
        return true;
    }
    FMenuOpen = HasMenu();
    if (!FMenuOpen) return true;
    FClicked = false; // the release must not click again
    if (!Click()) return false;
    FMenuOpen = false;
    return true;
}

bool TKVButtonPress::Click()
{
    if (MenuApplies()) {
        FInClick = true;
        FMenuOpen = true;
        SetState(kbsDown);
        if (!RunMenu()) return false;
        FMenuOpen = false;
        SetState(kbsUp);
        FInClick = false;
        return true;
    }
    // A check button flips Down on each click.
    if (CheckButton) {
        Down = !Down;
        if (Toggled) Toggled();
    } else if (State() == kbsDown && !FMenuOpen) {
        SetState(kbsUp);
    }
    if (DoClick) DoClick();
    FInClick = false;
    return true;
}

bool TKVButtonPress::Release(bool Left, bool Inside)
{
    if (Left && FClicked) {
        FClicked = false;
        if (Inside && !Click()) return false;
    }
    // With this rule, a release raises only a button its own press put down.
    if (FRules.ReleaseEndsOwnPressOnly) {
        if (FPressing) {
            FPressing = false;
            SetState(kbsUp);
        }
    } else if (Left && State() == kbsDown && !FMenuOpen) {
        SetState(kbsUp);
    }
    return true;
}
