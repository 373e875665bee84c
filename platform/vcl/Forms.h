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
    // Every control field the class declares: its handlers use them all, so a description that
    // does not make one of them is refused.
    std::vector<std::string> fields;
};

// The face colour of buttons, the one colour a form of ours takes.
constexpr std::uint32_t clBtnFace = 0xD4D0C8;

class TForm : public TControl {
public:
    std::string Caption;
    int ClientWidth = 0;
    int ClientHeight = 0;
    std::uint32_t Color = clBtnFace;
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
    void ReadFormProperties(const std::string& resourceName, const DfmObject& root, const FormClassInfo& info);
    void ReadControls(const std::string& resourceName, const DfmObject& root, const FormClassInfo& info);
    void MarkDirty(const TRect& r);

    std::vector<std::unique_ptr<TImage>> controls_;
    TBitmap frame_;
    std::vector<TRect> dirty_;
};

class TApplication {
public:
    std::string Title;
    // The bitmap resources read in this run, by name, with the bytes they came from.
    std::map<std::string, std::pair<platform::ResourceBytes, TBitmap>> DecodedBitmaps;

    // Takes a form made for the application and keeps it to the end of the run. The first becomes
    // the main window and gets its window of the operating system, hidden; the menu has one
    // window, so a later form gets none, but stays alive for the caller that holds it.
    void AddForm(std::unique_ptr<TForm> form);
    TForm* MainForm() const { return mainForm_; }

    // Runs the loop: the first showing, then one event at a time until the window closes or a
    // handler ends the program. Ends in order and returns the exit code.
    int Run();
    // One step of the loop. A handler that ends the program lets EProgramEnd through.
    void HandleEvent(const platform::WindowEvent& event);
    // The orderly end: destroys every form and the main window.
    void Finish();
    // Ends the program from inside a handler; nothing after the call runs.
    [[noreturn]] void Terminate(int exitCode);
    // Shows an error in the modal error box under the title.
    void ShowException(const std::exception& error);
    static std::string ErrorBoxText(const std::string& message);

    // Pointer input held back until the first activation, at most this much: a window that never
    // gets the focus must not collect input without end. Past the limit the newest events are
    // dropped, not the oldest, so that what is handled is the beginning of what the user did,
    // whole and in order, each event meeting the state its predecessors left; dropping from the
    // front would start the replay in the middle of a gesture (a release whose press is gone).
    static constexpr std::size_t kMaxHeldEvents = 1024;

private:
    void Dispatch(const platform::WindowEvent& event);
    void PaintPending();

    TForm* mainForm_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;  // the main form first
    std::unique_ptr<PointerRouter> router_;
    TForm* focusRecord_ = nullptr;
    std::deque<platform::WindowEvent> held_;
    // Error boxes shown so far. Once one has shown while input is held, the pointer was the box's
    // while it stood and may be anywhere by now: a held movement replayed at its old place would
    // be one nobody made (over the background, a failing refresh that brings the box back). So
    // each run of held movements becomes one at the pointer's place now, or none when it is
    // outside the window; presses and releases keep their places, as they happened there.
    std::size_t boxesShown_ = 0;
    bool closed_ = false;
};

extern TApplication* Application;

// Creates a form of class F, owned by the application; the first becomes the main form.
template <class F>
void CreateForm(F*& reference)
{
    auto form = std::make_unique<F>();
    reference = form.get();
    Application->AddForm(std::move(form));
}

}  // namespace vcl
