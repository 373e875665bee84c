// The form (the main window with its picture controls) and the application object that owns it
// and runs the message loop.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Controls.h"
#include "Exceptions.h"
#include "FormDescription.h"
#include "Routing.h"

namespace vcl {

using TEventHandler = std::variant<TNotifyEvent, TMouseEvent, TMouseMoveEvent>;

// What a form class offers its description: its published methods and its control fields.
struct FormClassInfo {
    std::string className;
    std::function<std::optional<TEventHandler>(const std::string& method)> findMethod;
    std::function<bool(const std::string& field, TImage* control)> setField;
};

class TForm : public TControl {
public:
    std::string Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::uint32_t Color = 0xD4D0C8;  // clBtnFace
    bool MinimiseBox = true;
    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;

    // The controls in creation order, which is also the stacking order (last on top).
    const std::vector<std::unique_ptr<TImage>>& Controls() const { return controls_; }

    // Marks the window's contents for the next paint.
    void Invalidate() override { MarkDirty({0, 0, ClientWidth, ClientHeight}); }
    // Marks a control's rectangle.
    void ControlChanged(TControl& child) override
    {
        MarkDirty(child.BoundsRect());
        if (OnControlChanged) OnControlChanged(child);
    }
    // Told of every change of a control's look, in order; for tools and tests that watch repaints.
    std::function<void(TControl&)> OnControlChanged;
    bool NeedsPaint() const { return !dirty_.empty(); }
    // Paints the marked parts of the client area, the form's colour, then every control's picture
    // in stacking order, and returns them; the first paint is of the whole area.
    std::vector<TRect> Compose();
    const TBitmap& Frame() const { return frame_; }

protected:
    // Reads the description resource, creates the controls and binds the events; then OnCreate.
    void ReadDescription(const std::string& resourceName, const FormClassInfo& info);
    // The same from a text, for descriptions that do not come from the module.
    void ReadDescriptionText(const std::string& text, const std::string& resourceName, const FormClassInfo& info);

private:
    void MarkDirty(const TRect& r);

    std::vector<std::unique_ptr<TImage>> controls_;
    TBitmap frame_;
    std::vector<TRect> dirty_;
};

class TApplication {
public:
    std::string Title;
    // The bitmap resources decoded in this run, by name, with the bytes they came from.
    std::map<std::string, std::pair<platform::ResourceBytes, TBitmap>> DecodedBitmaps;

    // Makes form the main window and creates its window of the operating system, hidden.
    void SetMainForm(TForm* form);
    TForm* MainForm() const { return mainForm_; }

    // Runs the loop: the first showing, then one event at a time until the window closes or a
    // handler ends the program. Ends in order and returns the exit code.
    int Run();
    // One step of the loop. A handler that ends the program lets EProgramEnd through.
    void HandleEvent(const platform::WindowEvent& event);
    // The orderly end: destroys the main form and its window.
    void Finish();
    // Ends the program from inside a handler; nothing after the call runs.
    [[noreturn]] void Terminate(int exitCode);
    // Shows an error in the modal error box under the title.
    void ShowException(const std::exception& error);
    static std::string ErrorBoxText(const std::string& message);

private:
    void Dispatch(const platform::WindowEvent& event);
    void PaintPending();

    TForm* mainForm_ = nullptr;
    std::unique_ptr<TForm> owned_;
    std::unique_ptr<PointerRouter> router_;
    TForm* focusRecord_ = nullptr;
    std::deque<platform::WindowEvent> held_;
    bool closed_ = false;
};

extern TApplication* Application;

// Creates a form of class F, owned by the application; the first becomes the main form.
template <class F>
void CreateForm(F*& reference)
{
    auto form = std::make_unique<F>();
    reference = form.get();
    Application->SetMainForm(form.release());
}

}  // namespace vcl
