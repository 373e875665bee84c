#include "Controls.h"

#include "Exceptions.h"

namespace vcl {

namespace {
constexpr std::uint32_t kWhite = 0xFFFFFF;
}

void TImage::SetPicture(TBitmap bitmap)
{
    if (AutoSize) {
        Width = bitmap.Width();
        Height = bitmap.Height();
    }
    picture_ = std::move(bitmap);
    Invalidate();
}

TBitmap& TImage::EnsurePicture()
{
    if (!picture_) picture_ = TBitmap(Width, Height, kWhite);
    return *picture_;
}

void TImage::LoadPictureFromResource(const std::string& name)
{
    SetPicture(LoadBitmapResource(name));
}

TBitmap LoadBitmapResource(const std::string& name)
{
    const auto bytes = platform::ThePlatform().resources.Find("BITMAP", name);
    if (!bytes) throw EResNotFound(FormatMessage(kSResNotFound, name));
    TBitmap bitmap;
    if (!bitmap.LoadFromDib(bytes->data(), bytes->size()))
        throw EInvalidGraphic(FormatMessage(kSInvalidBitmap, name));
    return bitmap;
}

}  // namespace vcl
