// The menu's model: nine buttons, their states and the rules that change them. No window system
// here; repainting is a callback that the form provides.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>

namespace menu {

using ButtonId = std::uint8_t;  // 1 to 9; button n is the picture control Image n+1

enum ButtonState : std::uint8_t {
    Disabled = 0,  // greyed: the action cannot run
    Normal = 1,
    Hover = 2,
    Pressed = 3,   // for the tick box: ticked
    Unset = 10,    // between the activation's reset and its refresh
};

enum class Role { Play, Install, Uninstall, Demos, Exit, Shop, Website, StartPage, ArtBook };

struct ButtonInfo {
    ButtonId id;
    Role role;
    const char* control;
    int left, top, width, height;
};

// The window's client area, in pixels, in which the layout below lies; the four sheets have its size.
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 289;

// The layout the activation gives the buttons, in ButtonId order; where two rectangles overlap
// the higher id is on top. A button more is a row more here, in the release table
// (Actions.h), in the window description and its bindings (app/), and in the art.
constexpr ButtonInfo kButtons[] = {
    {1, Role::Play, "Image2", 294, 66, 108, 36},
    {2, Role::Install, "Image3", 294, 101, 153, 29},
    {3, Role::Uninstall, "Image4", 295, 128, 132, 32},
    {4, Role::Demos, "Image5", 296, 159, 95, 29},
    {5, Role::Exit, "Image6", 296, 187, 89, 34},
    {6, Role::Shop, "Image7", 295, 219, 146, 28},
    {7, Role::Website, "Image8", 233, 246, 153, 24},
    {8, Role::StartPage, "Image9", 434, 255, 29, 26},
    {9, Role::ArtBook, "Image10", 1, 248, 121, 36},
};

constexpr ButtonId kFirstButton = 1;
constexpr ButtonId kLastButton = ButtonId(std::size(kButtons));

constexpr const ButtonInfo& Button(ButtonId id) { return kButtons[id - 1]; }

// States indexed by ButtonId 1 to 9 (index 0 unused), all Disabled at program start.
using StateTable = std::array<std::uint8_t, kLastButton + 1>;

using Repaint = std::function<void(ButtonId)>;

// The resting state of a button: what the availability refresh gives it.
ButtonState RestingState(ButtonId id, bool installed, std::int32_t startPageFlag);

// Gives every button its resting state and repaints, in ascending order, those that changed.
void ApplyRestingStates(StateTable& states, bool installed, std::int32_t startPageFlag, const Repaint& repaint);

// Movement over button k: takes every other highlight off, then highlights k if it can be.
void HoverRule(StateTable& states, ButtonId k, const Repaint& repaint);

// A press on button k; Exit's press skips the Disabled test.
void PressRule(StateTable& states, ButtonId k, bool testDisabled, const Repaint& repaint);

}  // namespace menu
