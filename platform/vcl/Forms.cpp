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
    throw DescriptionError(resource, p.line, what);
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

std::uint32_t ColourOf(const std::string& resource, const DfmProperty& p)
{
    if (p.value.kind == DfmValue::Kind::Identifier && p.value.text == "clBtnFace") return clBtnFace;
    std::string shown = p.value.text;
    if (p.value.kind == DfmValue::Kind::Integer) shown = std::to_string(p.value.integer);
    if (p.value.kind == DfmValue::Kind::Set) shown = "[...]";
    Fail(resource, p, "Color " + shown + " is not a supported colour (only clBtnFace is)");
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

// A control of the description with its bounds and its events.
std::unique_ptr<TImage> ReadControl(const std::string& resource, const DfmObject& child, const FormClassInfo& info)
{
    if (child.className != "TImage")
        throw DescriptionError(resource, child.line, "control " + child.name + " has the unknown class " + child.className);
    auto image = std::make_unique<TImage>();
    image->Name = child.name;
    for (const auto& p : child.properties) {
        if (p.name == "Left") image->Left = IntegerOf(resource, p, -16384, 16384);
        else if (p.name == "Top") image->Top = IntegerOf(resource, p, -16384, 16384);
        else if (p.name == "Width") image->Width = IntegerOf(resource, p, 0, 16384);
        else if (p.name == "Height") image->Height = IntegerOf(resource, p, 0, 16384);
        else if (p.name == "AutoSize") image->AutoSize = BooleanOf(resource, p);
        else if (!BindPointerEvents(resource, p, info, *image))
            Fail(resource, p, "unknown property " + p.name + " of " + child.name);
    }
    return image;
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
        throw DescriptionError(resourceName, root.line, root.name + " is of class " + root.className + ", not " + info.className);
    Name = root.name;
    ReadFormProperties(resourceName, root, info);
    ReadControls(resourceName, root, info);
    Width = ClientWidth;
    Height = ClientHeight;
    if (OnCreate) OnCreate(this);
}

void TForm::ReadFormProperties(const std::string& resourceName, const DfmObject& root, const FormClassInfo& info)
{
    for (const auto& p : root.properties) {
        if (p.name == "Caption" && p.value.kind == DfmValue::Kind::String) Caption = p.value.text;
        else if (p.name == "ClientWidth") ClientWidth = IntegerOf(resourceName, p, 1, kMaxClientWidth);
        else if (p.name == "ClientHeight") ClientHeight = IntegerOf(resourceName, p, 1, kMaxClientHeight);
        else if (p.name == "Color") Color = ColourOf(resourceName, p);
        else if (p.name == "BorderIcons" && p.value.kind == DfmValue::Kind::Set)
            MinimiseBox = std::count(p.value.items.begin(), p.value.items.end(), "biMinimize") > 0;
        else if (BindEvent(resourceName, p, info, "OnCreate", OnCreate) ||
                 BindEvent(resourceName, p, info, "OnActivate", OnActivate) ||
                 BindEvent(resourceName, p, info, "OnMouseMove", OnMouseMove)) {
        } else if (kInertFormProperties.count(p.name) == 0) {
            Fail(resourceName, p, "unknown property " + p.name + " of " + root.name);
        }
    }
}

void TForm::ReadControls(const std::string& resourceName, const DfmObject& root, const FormClassInfo& info)
{
    std::set<std::string> names;
    for (const auto& child : root.children) {
        if (!names.insert(child.name).second)
            throw DescriptionError(resourceName, child.line, "the control " + child.name + " is named twice");
        auto image = ReadControl(resourceName, child, info);
        image->Parent = this;
        if (!info.setField(child.name, image.get()))
            throw DescriptionError(resourceName, child.line, info.className + " has no field " + child.name);
        controls_.push_back(std::move(image));
    }
    // The handlers reach the controls through the fields: a field left empty would be a null
    // control at the first repaint.
    for (const auto& field : info.fields)
        if (names.count(field) == 0)
            throw DescriptionError(resourceName, 0, "the control " + field + " of " + info.className + " is missing");
}

void TForm::MarkDirty(const TRect& r)
{
    const TRect in = Intersect(r, {0, 0, ClientWidth, ClientHeight});
    if (in.Empty()) return;
    for (const auto& d : dirty_)
        if (d.left <= in.left && d.top <= in.top && d.right >= in.right && d.bottom >= in.bottom) return;
    // The list stays short without merging parts: a part inside a marked one is dropped above,
    // parts are only ever a control's bounds or the whole area, and each event is painted at its end.
    dirty_.push_back(in);
}

std::vector<TRect> TForm::Compose()
{
    if (frame_.Width() != ClientWidth || frame_.Height() != ClientHeight) {
        frame_ = TBitmap(ClientWidth, ClientHeight, Color);
        dirty_.assign(1, {0, 0, ClientWidth, ClientHeight});
    }
    std::vector<TRect> painted;
    painted.swap(dirty_);
    // Unscaled, at the control's top-left corner, cut at the control's bounds; a control without
    // a picture lets what lies under it show.
    auto shownOf = [](const TImage& c) {
        if (!c.HasPicture()) return TRect{};
        return TRect{c.Left, c.Top, c.Left + std::min(c.Width, c.Picture().Width()), c.Top + std::min(c.Height, c.Picture().Height())};
    };
    for (const TRect& part : painted) {
        // Pictures are opaque: painting starts at the topmost control that covers the whole part
        // (a button's own repaint does not paint the background under it first).
        std::size_t first = controls_.size();
        while (first > 0) {
            const TRect shown = shownOf(*controls_[first - 1]);
            if (shown.left <= part.left && shown.top <= part.top && shown.right >= part.right && shown.bottom >= part.bottom) break;
            --first;
        }
        if (first == 0) frame_.FillRect(part, Color);
        else --first;
        for (std::size_t i = first; i < controls_.size(); ++i) {
            const TImage& c = *controls_[i];
            const TRect shown = Intersect(shownOf(c), part);
            if (shown.Empty()) continue;
            frame_.CopyRect(shown, c.Picture(), {shown.left - c.Left, shown.top - c.Top, shown.right - c.Left, shown.bottom - c.Top});
        }
    }
    return painted;
}

void TApplication::AddForm(std::unique_ptr<TForm> form)
{
    forms_.push_back(std::move(form));
    if (mainForm_ != nullptr) return;
    mainForm_ = forms_.front().get();
    auto& windows = platform::ThePlatform().windows;
    router_ = std::make_unique<PointerRouter>(*mainForm_, [&windows](bool on) { windows.SetCapture(on); });
    platform::MainWindowLook look;
    look.caption = mainForm_->Caption;
    look.clientWidth = mainForm_->ClientWidth;
    look.clientHeight = mainForm_->ClientHeight;
    look.minimiseBox = mainForm_->MinimiseBox;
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
    const std::size_t boxesBefore = boxesShown_;
    Dispatch(event);
    while (focusRecord_ != nullptr && !held_.empty() && mainForm_ != nullptr) {
        platform::WindowEvent next = held_.front();
        held_.pop_front();
        if (next.kind == platform::WindowEvent::Kind::MouseMove && boxesShown_ != boxesBefore) {
            // A box has stood since this was held: the pointer is where the window system says now.
            while (!held_.empty() && held_.front().kind == platform::WindowEvent::Kind::MouseMove) held_.pop_front();
            const std::optional<platform::Point> now = platform::ThePlatform().windows.PointerPosition();
            if (!now) continue;
            next.x = now->x;
            next.y = now->y;
        }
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
    ++boxesShown_;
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
    forms_.clear();
    DecodedBitmaps.clear();
    mainForm_ = nullptr;
    focusRecord_ = nullptr;
    platform::ThePlatform().windows.DestroyMainWindow();
}

}  // namespace vcl
