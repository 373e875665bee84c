// The menu's window: its ten picture controls, the handlers bound to them by the window
// description TFORM1, and the unit-level state they share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "menu/Buttons.h"
#include "platform/vcl/Forms.h"

namespace menu {
struct ReleaseAction;
}

using vcl::TImage;
using vcl::TMouseButton;
using vcl::TObject;
using vcl::TShiftState;

class TForm1 : public vcl::TForm {
public:
    TForm1();

    TImage* Image1 = nullptr;  // the background
    TImage* Image2 = nullptr;  // button 1 ... Image10 is button 9
    TImage* Image3 = nullptr;
    TImage* Image4 = nullptr;
    TImage* Image5 = nullptr;
    TImage* Image6 = nullptr;
    TImage* Image7 = nullptr;
    TImage* Image8 = nullptr;
    TImage* Image9 = nullptr;
    TImage* Image10 = nullptr;

    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image1MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

    void Image2MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image3MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image4MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image5MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image6MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image7MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image8MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void Image10MouseMove(TObject* Sender, TShiftState Shift, int X, int Y);

    void Image2MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image3MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image4MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image5MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image6MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image7MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image8MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image10MouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void Image2MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image3MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image4MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image5MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image6MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image7MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image8MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image9MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void Image10MouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    void SetImage(menu::ButtonId id);
    void FillStates();

    // The form class's published methods and fields, by name, for its window description.
    vcl::FormClassInfo ClassInfo();

private:
    TImage& ButtonControl(menu::ButtonId id) const;
    void Hover(menu::ButtonId id);
    void Press(menu::ButtonId id, bool testDisabled);
    void BackToNormal(menu::ButtonId id);
    void WriteStartPage();
    void ToggleStartPage(menu::ButtonId id);
    long Launch(const menu::ReleaseAction& a, const std::string& file);
    void Release(menu::ButtonId id);
};

// The unit-level variables, zero at program start.
extern TForm1* Form1;
extern menu::StateTable States;
extern std::array<TImage*, 4> Sheets;
extern bool SheetsLoaded;
extern std::int32_t StartPageFlag;

// The game's installation directory; empty when the game is not installed.
std::string ReadInstallDir();
