// Controls of the class library: the picture control and the form that holds them. Only what the
// menu uses: bounds, an own picture, the three pointer events, and painting into one frame.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Graphics.h"
#include "platform/Platform.h"

namespace vcl {

using TMouseButton = platform::MouseButton;

// Bits of the pointer buttons that accompany a pointer event; the menu reads no modifier keys.
enum TShiftFlag : unsigned { ssLeft = 8, ssRight = 16, ssMiddle = 32, ssDouble = 64 };
using TShiftState = unsigned;

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;

class TControl : public TObject {
public:
    std::string Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TControl* Parent = nullptr;

    // Marks the control's area for the window's next paint.
    virtual void Invalidate()
    {
        if (Parent != nullptr) Parent->ControlChanged(*this);
    }
    // A child's look has changed.
    virtual void ControlChanged(TControl& /*child*/) {}
    bool Contains(int x, int y) const { return x >= Left && x < Left + Width && y >= Top && y < Top + Height; }
    TRect BoundsRect() const { return {Left, Top, Left + Width, Top + Height}; }
};

class TImage : public TControl {
public:
    bool AutoSize = false;

    bool HasPicture() const { return picture_.has_value(); }
    TBitmap& Picture() { return *picture_; }
    const TBitmap& Picture() const { return *picture_; }
    // Gives the control a picture; a control with AutoSize takes its size.
    void SetPicture(TBitmap bitmap);
    // The picture of the control's own size, white, made on first use.
    TBitmap& EnsurePicture();
    // Loads a bitmap resource of the program's module into the picture.
    void LoadPictureFromResource(const std::string& name);

private:
    std::optional<TBitmap> picture_;
};

// Reads a bitmap resource of the program's module. Raises EResNotFound or EInvalidGraphic.
TBitmap LoadBitmapResource(const std::string& name);

}  // namespace vcl
