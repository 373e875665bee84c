// Bitmaps in the one display format of the program (32-bit XRGB, 0x00RRGGBB) and the block copy
// between them.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace vcl {

struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0; // exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

inline TRect Intersect(const TRect& a, const TRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// The widening of a 5-bit channel to 8 bits, used everywhere a 5-5-5 pixel is shown.
constexpr std::uint32_t Widen5(std::uint32_t v) { return (v << 3) | (v >> 2); }

constexpr std::uint32_t Xrgb555(std::uint16_t p)
{
    return Widen5((p >> 10) & 31) << 16 | Widen5((p >> 5) & 31) << 8 | Widen5(p & 31);
}

class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, std::uint32_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t Pixel(int x, int y) const { return (*pixels_)[std::size_t(y) * width_ + x]; }
    void SetPixel(int x, int y, std::uint32_t c) { Own()[std::size_t(y) * width_ + x] = c; }
    const std::uint32_t* Data() const { return pixels_->data(); }
    // Fills the part of r that lies in the bitmap.
    void FillRect(const TRect& r, std::uint32_t c);

    // Plain block copy (SRCCOPY) of src's rectangle to dest's rectangle of the same size, clipped
    // to both bitmaps: pixels outside either are neither read nor written.
    void CopyRect(const TRect& dest, const TBitmap& src, const TRect& source);

    // Decodes a bitmap resource: a BITMAPINFOHEADER, no colour table, 16-bit 5-5-5 BI_RGB rows.
    // Returns false, leaving the bitmap as it was, when the data is not such a bitmap.
    bool LoadFromDib(const std::uint8_t* data, std::size_t size);

    // Decodes the first image of an .ico file with 4 or 8 bits per pixel and its mask into
    // 0xAARRGGBB pixels (alpha 0 where the mask is set). False for anything else.
    bool LoadFromIcon(const std::uint8_t* data, std::size_t size);

private:
    // Copies share their pixels until one of them is written to: the sheet that is also the
    // background is decoded and held once.
    std::vector<std::uint32_t>& Own();

    int width_ = 0;
    int height_ = 0;
    std::shared_ptr<std::vector<std::uint32_t>> pixels_ = std::make_shared<std::vector<std::uint32_t>>();
};

}  // namespace vcl
