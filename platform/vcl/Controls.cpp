#include "Controls.h"

#include "Exceptions.h"
#include "Forms.h"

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
    // Each resource is decoded once a run; a second load shares the pixels of the first (a
    // bitmap's copies share them until written to).
    auto* decoded = Application ? &Application->DecodedBitmaps : nullptr;
    if (decoded) {
        const auto it = decoded->find(name);
        if (it != decoded->end() && it->second.first.data == bytes->data && it->second.first.size == bytes->size)
            return it->second.second;
    }
    TBitmap bitmap;
    if (!bitmap.LoadFromDib(bytes->data, bytes->size))
        throw EInvalidGraphic(FormatMessage(kSInvalidBitmap, name));
    if (decoded) (*decoded)[name] = {*bytes, bitmap};
    platform::ThePlatform().resources.Release(*bytes);  // decoded: the file's bytes are not needed now
    return bitmap;
}

}  // namespace vcl
