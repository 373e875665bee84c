#include "Forms.h"

#include <algorithm>
#include <set>

namespace vcl {

TApplication* Application = nullptr;

namespace {

// Properties that a description may hold without the menu acting on them: they describe font
// metrics and scaling, which a window without text and without scaling does not use.
const std::set<std::string> kInertFormProperties = {
    "PixelsPerInch", "TextHeight", "Scaled", "OldCreateOrder", "Font.Charset", "Font.Color",
    "Font.Height", "Font.Name", "Font.Style", "Position", "Left", "Top", "BorderStyle",
};

// The largest screens made (8K): a client area beyond them is a damaged description, and would
// cost a frame of up to a gigabyte.
constexpr int kMaxClientWidth = 7680;
constexpr int kMaxClientHeight = 4320;

[[noreturn]] void Fail(const std::string& resource, const DfmProperty& p, const std::string& what)
{
    throw EFormError("Window description " + resource + ", line " + std::to_string(p.line) + ": " + what);
}

int IntegerOf(const std::string& resource, const DfmProperty& p, int low, int high)
{
    if (p.value.kind != DfmValue::Kind::Integer || p.value.integer < low || p.value.integer > high)
        Fail(resource, p, p.name + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<int>(p.value.integer);
}

bool BooleanOf(const std::string& resource, const DfmProperty& p)
{
    if (p.value.kind == DfmValue::Kind::Identifier && (p.value.text == "True" || p.value.text == "False"))
        return p.value.text == "True";
    Fail(resource, p, p.name + " needs True or False");
}

// Binds an event property to the form class's method of that name; the method's form must fit.
template <class Handler>
bool BindEvent(const std::string& resource, const DfmProperty& p, const FormClassInfo& info,
               const char* eventName, Handler& slot)
{
    if (p.name != eventName) return false;
    if (p.value.kind != DfmValue::Kind::Identifier) Fail(resource, p, p.name + " needs a method name");
    const auto method = info.findMethod(p.value.text);
    if (!method) Fail(resource, p, p.name + " names " + p.value.text + ", which " + info.className + " does not have");
    const auto* handler = std::get_if<Handler>(&*method);
    if (handler == nullptr) Fail(resource, p, p.value.text + " is not a handler of the kind " + p.name + " needs");
    slot = *handler;
    return true;
}

bool BindPointerEvents(const std::string& resource, const DfmProperty& p, const FormClassInfo& info, TControl& c)
{
    return BindEvent(resource, p, info, "OnMouseMove", c.OnMouseMove) ||
           BindEvent(resource, p, info, "OnMouseDown", c.OnMouseDown) ||
           BindEvent(resource, p, info, "OnMouseUp", c.OnMouseUp);
}

}  // namespace

void TForm::ReadDescription(const std::string& resourceName, const FormClassInfo& info)
{
    const auto bytes = platform::ThePlatform().resources.Find("RCDATA", resourceName);
    if (!bytes) throw EResNotFound(FormatMessage(kSResNotFound, resourceName));
    ReadDescriptionText(std::string(reinterpret_cast<const char*>(bytes->data), bytes->size), resourceName, info);
}

void TForm::ReadDescriptionText(const std::string& text, const std::string& resourceName, const FormClassInfo& info)
{
    const DfmObject root = ParseFormDescription(text, resourceName);
    if (root.className != info.className)
        throw EFormError("Window description " + resourceName + " describes " + root.className + ", not " + info.className);
    Name = root.name;
    for (const auto& p : root.properties) {
        if (p.name == "Caption" && p.value.kind == DfmValue::Kind::String) Caption = p.value.text;
        else if (p.name == "ClientWidth") ClientWidth = IntegerOf(resourceName, p, 1, kMaxClientWidth);
        else if (p.name == "ClientHeight") ClientHeight = IntegerOf(resourceName, p, 1, kMaxClientHeight);
        else if (p.name == "Color" && p.value.kind == DfmValue::Kind::Identifier && p.value.text == "clBtnFace") Color = 0xD4D0C8;
        else if (p.name == "BorderIcons" && p.value.kind == DfmValue::Kind::Set)
            MinimiseBox = std::count(p.value.items.begin(), p.value.items.end(), "biMinimize") > 0;
        else if (BindEvent(resourceName, p, info, "OnCreate", OnCreate) ||
                 BindEvent(resourceName, p, info, "OnActivate", OnActivate) ||
                 BindEvent(resourceName, p, info, "OnMouseMove", OnMouseMove)) {
        } else if (kInertFormProperties.count(p.name) == 0) {
            Fail(resourceName, p, "unknown property " + p.name + " of " + root.name);
        }
    }

    std::set<std::string> names;
    for (const auto& child : root.children) {
        if (child.className != "TImage")
            throw EFormError("Window description " + resourceName + ", line " + std::to_string(child.line) +
                             ": control " + child.name + " has the unknown class " + child.className);
        if (!names.insert(child.name).second)
            throw EFormError("Window description " + resourceName + " names " + child.name + " twice");
        auto image = std::make_unique<TImage>();
        image->Name = child.name;
        image->Parent = this;
        for (const auto& p : child.properties) {
            if (p.name == "Left") image->Left = IntegerOf(resourceName, p, -16384, 16384);
            else if (p.name == "Top") image->Top = IntegerOf(resourceName, p, -16384, 16384);
            else if (p.name == "Width") image->Width = IntegerOf(resourceName, p, 0, 16384);
            else if (p.name == "Height") image->Height = IntegerOf(resourceName, p, 0, 16384);
            else if (p.name == "AutoSize") image->AutoSize = BooleanOf(resourceName, p);
            else if (!BindPointerEvents(resourceName, p, info, *image))
                Fail(resourceName, p, "unknown property " + p.name + " of " + child.name);
        }
        if (!info.setField(child.name, image.get()))
            throw EFormError("Window description " + resourceName + ": " + info.className + " has no field " + child.name);
        controls_.push_back(std::move(image));
    }
    Width = ClientWidth;
    Height = ClientHeight;
    if (OnCreate) OnCreate(this);
}

void TForm::MarkDirty(const TRect& r)
{
    const TRect in = Intersect(r, {0, 0, ClientWidth, ClientHeight});
    if (in.Empty()) return;
    for (const auto& d : dirty_)
        if (d.left <= in.left && d.top <= in.top && d.right >= in.right && d.bottom >= in.bottom) return;
    dirty_.push_back(in);
    // Many small parts (a refresh changes up to nine buttons) are painted as their bounding box.
    constexpr std::size_t kMostParts = 12;
    if (dirty_.size() > kMostParts) {
        TRect box = dirty_[0];
        for (const auto& d : dirty_)
            box = {std::min(box.left, d.left), std::min(box.top, d.top), std::max(box.right, d.right), std::max(box.bottom, d.bottom)};
        dirty_.assign(1, box);
    }
}

std::vector<TRect> TForm::Compose()
{
    if (frame_.Width() != ClientWidth || frame_.Height() != ClientHeight) {
        frame_ = TBitmap(ClientWidth, ClientHeight, Color);
        dirty_.assign(1, {0, 0, ClientWidth, ClientHeight});
    }
    std::vector<TRect> painted;
    painted.swap(dirty_);
    for (const TRect& part : painted) {
        frame_.FillRect(part, Color);
        for (const auto& c : controls_) {
            if (!c->HasPicture()) continue;  // a control without a picture lets what lies under it show
            // Unscaled, at the control's top-left corner, cut at the control's bounds.
            const int w = std::min(c->Width, c->Picture().Width());
            const int h = std::min(c->Height, c->Picture().Height());
            const TRect shown = Intersect({c->Left, c->Top, c->Left + w, c->Top + h}, part);
            if (shown.Empty()) continue;
            frame_.CopyRect(shown, c->Picture(), {shown.left - c->Left, shown.top - c->Top, shown.right - c->Left, shown.bottom - c->Top});
        }
    }
    return painted;
}

void TApplication::SetMainForm(TForm* form)
{
    if (mainForm_ != nullptr) {
        delete form;  // the menu has one window
        return;
    }
    owned_.reset(form);
    mainForm_ = form;
    auto& windows = platform::ThePlatform().windows;
    router_ = std::make_unique<PointerRouter>(*form, [&windows](bool on) { windows.SetCapture(on); });
    platform::MainWindowLook look;
    look.caption = form->Caption;
    look.clientWidth = form->ClientWidth;
    look.clientHeight = form->ClientHeight;
    look.minimiseBox = form->MinimiseBox;
    if (auto icon = platform::ThePlatform().resources.Find("ICON", "MAINICON")) look.icon.assign(icon->data, icon->data + icon->size);
    windows.CreateMainWindow(look);
}

int TApplication::Run()
{
    if (mainForm_ == nullptr) return 0;
    int exitCode = 0;
    try {
        platform::ThePlatform().windows.ShowMainWindow();
        platform::WindowEvent event;
        while (!closed_ && platform::ThePlatform().windows.NextEvent(event)) HandleEvent(event);
    } catch (const EProgramEnd& end) {
        exitCode = end.exitCode;
    }
    Finish();
    return exitCode;
}

namespace {

bool IsPointerEvent(const platform::WindowEvent& e)
{
    using Kind = platform::WindowEvent::Kind;
    return e.kind == Kind::MouseMove || e.kind == Kind::MouseDown || e.kind == Kind::MouseUp || e.kind == Kind::CancelMode;
}

// Pointer input held back until the first activation; a window that never gets the focus keeps
// no more than this.
constexpr std::size_t kMaxHeldEvents = 1024;

}  // namespace

void TApplication::HandleEvent(const platform::WindowEvent& event)
{
    if (mainForm_ == nullptr) return;
    // Pointer input waits for the first activation: until then the window has no contents and
    // its controls stand at their stored bounds. It is handled, in order, right after it.
    if (focusRecord_ == nullptr && IsPointerEvent(event)) {
        if (held_.size() < kMaxHeldEvents) held_.push_back(event);
        return;
    }
    Dispatch(event);
    while (focusRecord_ != nullptr && !held_.empty() && mainForm_ != nullptr) {
        const platform::WindowEvent next = held_.front();
        held_.pop_front();
        Dispatch(next);
    }
}

void TApplication::Dispatch(const platform::WindowEvent& event)
{
    using Kind = platform::WindowEvent::Kind;
    try {
        switch (event.kind) {
        case Kind::FocusIn:
            // The activation is tied to the application's record of its focused window, which
            // names the main window from the first focus on: it runs once per run.
            if (focusRecord_ != mainForm_) {
                focusRecord_ = mainForm_;
                if (mainForm_->OnActivate) mainForm_->OnActivate(mainForm_);
            }
            break;
        case Kind::Close:
            closed_ = true;
            break;
        case Kind::Expose:
            mainForm_->Invalidate();
            break;
        default:
            router_->Handle(event);
            break;
        }
    } catch (const std::exception& error) {
        // What the handler changed is on the screen behind the box, and the box is modal: as a
        // modal box does on Windows, it takes the pointer, so a press in progress is cancelled
        // first. That cancel is a release, whose own error shows in a box of its own.
        PaintPending();
        try {
            router_->Handle({Kind::CancelMode});
        } catch (const std::exception& cancelError) {
            PaintPending();
            ShowException(cancelError);
        }
        PaintPending();
        ShowException(error);
    }
    PaintPending();
}

void TApplication::PaintPending()
{
    // The first contents shown are the activated window's: nothing is painted before it.
    if (mainForm_ == nullptr || focusRecord_ == nullptr || !mainForm_->NeedsPaint()) return;
    std::vector<platform::PixelRect> changed;
    for (const TRect& r : mainForm_->Compose()) changed.push_back({r.left, r.top, r.right, r.bottom});
    const TBitmap& frame = mainForm_->Frame();
    platform::ThePlatform().windows.Present(frame.Data(), frame.Width(), frame.Height(), changed);
}

std::string TApplication::ErrorBoxText(const std::string& message)
{
    // A full stop only when the last character sorts after '.' in byte order.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    platform::ThePlatform().windows.ErrorBox(Title, ErrorBoxText(error.what()));
}

void TApplication::Terminate(int exitCode)
{
    throw EProgramEnd{exitCode};
}

void TApplication::Finish()
{
    if (mainForm_ == nullptr) return;
    router_.reset();
    owned_.reset();
    DecodedBitmaps.clear();
    mainForm_ = nullptr;
    focusRecord_ = nullptr;
    platform::ThePlatform().windows.DestroyMainWindow();
}

}  // namespace vcl
