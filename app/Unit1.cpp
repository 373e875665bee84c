#include "Unit1.h"

#include <cstring>
#include <variant>

#include "menu/Actions.h"
#include "menu/StartPage.h"
#include "platform/vcl/Registry.h"

using menu::ButtonId;
using platform::ThePlatform;

TForm1* Form1 = nullptr;
menu::StateTable States{};
std::array<TImage*, 4> Sheets{};
bool SheetsLoaded = false;
std::int32_t StartPageFlag = 0;

namespace {

using NotifyMethod = void (TForm1::*)(TObject*);
using MouseMethod = void (TForm1::*)(TObject*, TMouseButton, TShiftState, int, int);
using MoveMethod = void (TForm1::*)(TObject*, TShiftState, int, int);

struct Method {
    const char* name;
    std::variant<NotifyMethod, MouseMethod, MoveMethod> member;
};

// The handlers that the window description may name.
const Method kMethods[] = {
    {"FormCreate", &TForm1::FormCreate},
    {"FormActivate", &TForm1::FormActivate},
    {"FormMouseMove", &TForm1::FormMouseMove},
    {"Image1MouseMove", &TForm1::Image1MouseMove},
    {"Image2MouseMove", &TForm1::Image2MouseMove},
    {"Image3MouseMove", &TForm1::Image3MouseMove},
    {"Image4MouseMove", &TForm1::Image4MouseMove},
    {"Image5MouseMove", &TForm1::Image5MouseMove},
    {"Image6MouseMove", &TForm1::Image6MouseMove},
    {"Image7MouseMove", &TForm1::Image7MouseMove},
    {"Image8MouseMove", &TForm1::Image8MouseMove},
    {"Image10MouseMove", &TForm1::Image10MouseMove},
    {"Image2MouseDown", &TForm1::Image2MouseDown},
    {"Image3MouseDown", &TForm1::Image3MouseDown},
    {"Image4MouseDown", &TForm1::Image4MouseDown},
    {"Image5MouseDown", &TForm1::Image5MouseDown},
    {"Image6MouseDown", &TForm1::Image6MouseDown},
    {"Image7MouseDown", &TForm1::Image7MouseDown},
    {"Image8MouseDown", &TForm1::Image8MouseDown},
    {"Image10MouseDown", &TForm1::Image10MouseDown},
    {"Image2MouseUp", &TForm1::Image2MouseUp},
    {"Image3MouseUp", &TForm1::Image3MouseUp},
    {"Image4MouseUp", &TForm1::Image4MouseUp},
    {"Image5MouseUp", &TForm1::Image5MouseUp},
    {"Image6MouseUp", &TForm1::Image6MouseUp},
    {"Image7MouseUp", &TForm1::Image7MouseUp},
    {"Image8MouseUp", &TForm1::Image8MouseUp},
    {"Image9MouseUp", &TForm1::Image9MouseUp},
    {"Image10MouseUp", &TForm1::Image10MouseUp},
};

// The control fields, which the window description fills in.
const std::pair<const char*, TImage* TForm1::*> kFields[] = {
    {"Image1", &TForm1::Image1}, {"Image2", &TForm1::Image2}, {"Image3", &TForm1::Image3},
    {"Image4", &TForm1::Image4}, {"Image5", &TForm1::Image5}, {"Image6", &TForm1::Image6},
    {"Image7", &TForm1::Image7}, {"Image8", &TForm1::Image8}, {"Image9", &TForm1::Image9},
    {"Image10", &TForm1::Image10},
};

// The sheet of a state is the bitmap resource numbered one above it.
std::string SheetResource(std::size_t state)
{
    return "BITMAP_" + std::to_string(state + 1);
}

}  // namespace

vcl::FormClassInfo TForm1::ClassInfo()
{
    vcl::FormClassInfo info;
    info.className = "TForm1";
    info.findMethod = [this](const std::string& name) -> std::optional<vcl::TEventHandler> {
        for (const auto& m : kMethods) {
            if (name != m.name) continue;
            if (auto* f = std::get_if<NotifyMethod>(&m.member))
                return vcl::TNotifyEvent([this, f = *f](TObject* s) { (this->*f)(s); });
            if (auto* f = std::get_if<MouseMethod>(&m.member))
                return vcl::TMouseEvent([this, f = *f](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
                    (this->*f)(s, b, sh, x, y);
                });
            const auto f = std::get<MoveMethod>(m.member);
            return vcl::TMouseMoveEvent([this, f](TObject* s, TShiftState sh, int x, int y) { (this->*f)(s, sh, x, y); });
        }
        return std::nullopt;
    };
    info.setField = [this](const std::string& name, TImage* control) {
        for (const auto& [field, member] : kFields) {
            if (name == field) {
                this->*member = control;
                return true;
            }
        }
        return false;
    };
    for (const auto& field : kFields) info.fields.push_back(field.first);
    return info;
}

TForm1::TForm1()
{
    ReadDescription("TFORM1", ClassInfo());
}

// ---- start-up -------------------------------------------------------------------------------

void TForm1::FormCreate(TObject*)
{
    SheetsLoaded = false;
    StartPageFlag = 0;
}

void TForm1::FormActivate(TObject*)
{
    if (!SheetsLoaded) {
        for (std::size_t s = 0; s < Sheets.size(); ++s) {
            if (Sheets[s] == nullptr) Sheets[s] = new TImage;  // hidden; lives to the end of the process
            Sheets[s]->LoadPictureFromResource(SheetResource(s));
        }
    }
    ClientHeight = menu::kClientHeight;
    ClientWidth = menu::kClientWidth;
    Image1->LoadPictureFromResource(SheetResource(menu::Normal));
    for (const auto& b : menu::kButtons) {
        TImage& c = ButtonControl(b.id);
        c.Left = b.left;
        c.Top = b.top;
        c.Width = b.width;
        c.Height = b.height;
    }
    for (ButtonId id = menu::kFirstButton; id <= menu::kLastButton; ++id) States[id] = menu::Unset;
    FillStates();
    SheetsLoaded = true;
}

// ---- the model's two helpers ----------------------------------------------------------------

std::string ReadInstallDir()
{
    // Read access is all the lookup needs; a standard user is refused all access to this key.
    vcl::TRegistry registry(platform::kKeyRead);
    registry.RootKey = platform::kHkeyLocalMachine;
    registry.OpenKeyReadOnly(menu::kInstallKey);
    return registry.ReadString("");
}

void TForm1::FillStates()
{
    const bool installed = !ReadInstallDir().empty();
    menu::ApplyRestingStates(States, installed, StartPageFlag, [this](ButtonId id) { SetImage(id); });
}

TImage& TForm1::ButtonControl(ButtonId id) const
{
    // Button n is the control field its row names. Reading the description filled every field,
    // so the error below means a field emptied since or a row naming one the class does not have.
    for (const auto& [field, member] : kFields)
        if (std::strcmp(field, menu::Button(id).control) == 0 && this->*member != nullptr) return *(this->*member);
    throw vcl::Exception(std::string("TForm1 has no control ") + menu::Button(id).control);
}

void TForm1::SetImage(ButtonId id)
{
    if (id < menu::kFirstButton || id > menu::kLastButton) return;
    const std::uint8_t s = States[id];
    // Nothing is painted from a sheet that is not loaded or for a state that has no sheet; a
    // button left so is painted by the next rule that writes its state.
    if (s >= Sheets.size() || Sheets[s] == nullptr || !Sheets[s]->HasPicture()) return;
    TImage& c = ButtonControl(id);
    c.EnsurePicture().CopyRect({0, 0, c.Width, c.Height}, Sheets[s]->Picture(), c.BoundsRect());
    c.Invalidate();
}

// ---- pointer looks --------------------------------------------------------------------------

void TForm1::Hover(ButtonId id)
{
    menu::HoverRule(States, id, [this](ButtonId b) { SetImage(b); });
}

void TForm1::Press(ButtonId id, bool testDisabled)
{
    menu::PressRule(States, id, testDisabled, [this](ButtonId b) { SetImage(b); });
}

void TForm1::FormMouseMove(TObject*, TShiftState, int, int) { FillStates(); }
void TForm1::Image1MouseMove(TObject*, TShiftState, int, int) { FillStates(); }

void TForm1::Image2MouseMove(TObject*, TShiftState, int, int) { Hover(1); }
void TForm1::Image3MouseMove(TObject*, TShiftState, int, int) { Hover(2); }
void TForm1::Image4MouseMove(TObject*, TShiftState, int, int) { Hover(3); }
void TForm1::Image5MouseMove(TObject*, TShiftState, int, int) { Hover(4); }
void TForm1::Image6MouseMove(TObject*, TShiftState, int, int) { Hover(5); }
void TForm1::Image7MouseMove(TObject*, TShiftState, int, int) { Hover(6); }
void TForm1::Image8MouseMove(TObject*, TShiftState, int, int) { Hover(7); }
void TForm1::Image10MouseMove(TObject*, TShiftState, int, int) { Hover(9); }

void TForm1::Image2MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(1, true); }
void TForm1::Image3MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(2, true); }
void TForm1::Image4MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(3, true); }
void TForm1::Image5MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(4, true); }
void TForm1::Image6MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(5, false); }
void TForm1::Image7MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(6, true); }
void TForm1::Image8MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(7, true); }
void TForm1::Image10MouseDown(TObject*, TMouseButton, TShiftState, int, int) { Press(9, true); }

// ---- releases -------------------------------------------------------------------------------

void TForm1::BackToNormal(ButtonId id)
{
    States[id] = menu::Normal;
    SetImage(id);
}

// The publisher's address, read from the program's resource at every write: the kit rewrites the
// resource in a built program. A missing or damaged resource is an error, never a wrong address.
static std::string ReadStartPageResource()
{
    const auto bytes = ThePlatform().resources.Find("RCDATA", menu::kStartPageResource);
    if (!bytes) throw vcl::EResNotFound(vcl::FormatMessage(vcl::kSResNotFound, menu::kStartPageResource));
    const menu::StartPageAddress read = menu::ReadStartPage(bytes->data, bytes->size);
    if (read.address.empty())
        throw vcl::EResNotFound(vcl::FormatMessage(vcl::kSInvalidStartPage, menu::kStartPageResource) + ": " + read.fault);
    return read.address;
}

void TForm1::WriteStartPage()
{
    const std::string address = ReadStartPageResource();
    // Setting one value is all the write needs; the key is never created.
    vcl::TRegistry registry(platform::kKeySetValue);
    registry.RootKey = platform::kHkeyCurrentUser;
    registry.OpenKey(menu::kBrowserKey);
    registry.WriteString(menu::kStartPageValue, address);
}

void TForm1::ToggleStartPage(ButtonId id)
{
    StartPageFlag = (StartPageFlag + 1) % 2;
    States[id] = StartPageFlag == 1 ? menu::Pressed : menu::Normal;
    SetImage(id);
}

// Runs a button's row of the release table.
void TForm1::Release(ButtonId id)
{
    using menu::Folder;
    const menu::ReleaseAction& a = menu::Release(id);
    if (a.start == menu::Start::ToggleStartPage) {
        ToggleStartPage(id);  // the box starts nothing: its release is the flip of the flag
        return;
    }
    auto& shell = ThePlatform().shell;
    std::string file = a.file;
    if (a.folder == Folder::GameFolder) {
        const std::string installDir = ReadInstallDir();
        shell.SetCurrentDir(installDir);
        file = installDir + a.file;
    }
    if (a.testsDisabled && States[id] == menu::Disabled) return;
    // The shop is started from its own folder below the menu's, and the menu's is made current
    // again afterwards. The directory is read whole; when it cannot be read, the shop is looked
    // for where the menu stands, and the directory is left alone.
    std::string menuDirectory;
    if (a.folder == Folder::ShopFolder) {
        menuDirectory = shell.GetCurrentDir().value_or("");
        if (!menuDirectory.empty()) {
            if (menuDirectory.back() != '\\') menuDirectory += '\\';
            shell.SetCurrentDir(menuDirectory + menu::kShopFolder);
        }
    }
    if (a.writesStartPage && StartPageFlag == 1) WriteStartPage();
    const long result = Launch(a, file);
    if (!menuDirectory.empty()) shell.SetCurrentDir(menuDirectory);
    if (a.end == menu::End::Always || (a.end == menu::End::WhenStarted && result > a.startedAbove))
        vcl::Application->Terminate(a.exitCode);
    BackToNormal(id);
}

long TForm1::Launch(const menu::ReleaseAction& a, const std::string& file)
{
    auto& shell = ThePlatform().shell;
    switch (a.start) {
    case menu::Start::Shell: return long(shell.ShellExecute(menu::kOpen, file, a.parameters, "", a.showCommand));
    case menu::Start::Exec: return long(shell.WinExec(file, a.showCommand));
    default: return 0;
    }
}

void TForm1::Image2MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(1); }
void TForm1::Image3MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(2); }
void TForm1::Image4MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(3); }
void TForm1::Image5MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(4); }
void TForm1::Image6MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(5); }
void TForm1::Image7MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(6); }
void TForm1::Image8MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(7); }
void TForm1::Image9MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(8); }
void TForm1::Image10MouseUp(TObject*, TMouseButton, TShiftState, int, int) { Release(9); }
