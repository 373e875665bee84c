#include "Buttons.h"

namespace menu {

ButtonState RestingState(ButtonId id, bool installed, std::int32_t startPageFlag)
{
    switch (Button(id).role) {
    case Role::Play:
    case Role::Uninstall:
        return installed ? Normal : Disabled;
    case Role::Install:
        return installed ? Disabled : Normal;
    case Role::StartPage:
        return startPageFlag == 1 ? Pressed : Normal;
    default:
        return Normal;
    }
}

void ApplyRestingStates(StateTable& states, bool installed, std::int32_t startPageFlag, const Repaint& repaint)
{
    const StateTable before = states;
    for (ButtonId id = kFirstButton; id <= kLastButton; ++id) states[id] = RestingState(id, installed, startPageFlag);
    for (ButtonId id = kFirstButton; id <= kLastButton; ++id)
        if (states[id] != before[id]) repaint(id);
}

void HoverRule(StateTable& states, ButtonId k, const Repaint& repaint)
{
    if (states[k] != Hover) {
        for (ButtonId i = kFirstButton; i <= kLastButton; ++i) {
            if (states[i] == Hover) {
                states[i] = Normal;
                repaint(i);
            }
        }
    }
    if (states[k] != Disabled && states[k] != Hover && states[k] != Pressed) {
        states[k] = Hover;
        repaint(k);
    }
}

void PressRule(StateTable& states, ButtonId k, bool testDisabled, const Repaint& repaint)
{
    if (testDisabled && states[k] == Disabled) return;
    states[k] = Pressed;
    repaint(k);
}

}  // namespace menu
