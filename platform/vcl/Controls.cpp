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
    // A sheet is read in place, where the module keeps it (the resource's bytes last the whole
    // run): only the rows the menu shows are ever widened, when it shows them. Each resource is
    // read once a run; a second load shares the first.
    auto* decoded = Application ? &Application->DecodedBitmaps : nullptr;
    if (decoded) {
        const auto it = decoded->find(name);
        if (it != decoded->end() && it->second.first.data == bytes->data && it->second.first.size == bytes->size)
            return it->second.second;
    }
    TBitmap bitmap;
    if (!bitmap.ViewDib(bytes->data, bytes->size))
        throw EInvalidGraphic(FormatMessage(kSInvalidBitmap, name));
    if (decoded) (*decoded)[name] = {*bytes, bitmap};
    return bitmap;
}

}  // namespace vcl
