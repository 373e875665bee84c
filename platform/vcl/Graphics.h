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

// A bitmap is either its own 32-bit pixels or a 16-bit 5-5-5 bitmap resource read in place, whose
// rows are widened only where they are read: a sheet of which the menu shows a few buttons'
// rectangles costs only those rows, and the file's pages are the only copy of the rest.
class TBitmap {
public:
    TBitmap() = default;
    TBitmap(int width, int height, std::uint32_t fill);

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::uint32_t Pixel(int x, int y) const
    {
        if (dib_.rows != nullptr) return Xrgb555(DibPixel(x, y));
        return (*pixels_)[std::size_t(y) * width_ + x];
    }
    void SetPixel(int x, int y, std::uint32_t c) { Own()[std::size_t(y) * width_ + x] = c; }
    // The 32-bit pixels, row after row; a bitmap read in place is widened whole first.
    const std::uint32_t* Data() const
    {
        Widen();
        return pixels_->data();
    }
    // Fills the part of r that lies in the bitmap.
    void FillRect(const TRect& r, std::uint32_t c);

    // Plain block copy (SRCCOPY) of src's rectangle to dest's rectangle of the same size, clipped
    // to both bitmaps: pixels outside either are neither read nor written.
    void CopyRect(const TRect& dest, const TBitmap& src, const TRect& source);

    // Decodes a bitmap resource: a BITMAPINFOHEADER, no colour table, 16-bit 5-5-5 BI_RGB rows.
    // Returns false, leaving the bitmap as it was, when the data is not such a bitmap.
    bool LoadFromDib(const std::uint8_t* data, std::size_t size);
    // The same bitmap read in place: nothing is decoded until it is read. The bytes must outlive
    // the bitmap and its copies, as a module's resources do.
    bool ViewDib(const std::uint8_t* data, std::size_t size);

    // Decodes the first image of an .ico file with 4 or 8 bits per pixel and its mask into
    // 0xAARRGGBB pixels (alpha 0 where the mask is set). False for anything else.
    bool LoadFromIcon(const std::uint8_t* data, std::size_t size);

private:
    struct Dib {
        const std::uint8_t* rows = nullptr;  // the top row's first pixel
        std::ptrdiff_t step = 0;             // from a row to the one below it, in bytes
    };
    std::uint16_t DibPixel(int x, int y) const
    {
        const std::uint8_t* p = dib_.rows + std::ptrdiff_t(y) * dib_.step + 2 * std::ptrdiff_t(x);
        return std::uint16_t(p[0] | p[1] << 8);
    }
    // Turns a bitmap read in place into pixels of its own.
    void Widen() const;
    // Copies share their pixels until one of them is written to: the sheet that is also the
    // background is held once.
    std::vector<std::uint32_t>& Own();

    int width_ = 0;
    int height_ = 0;
    mutable Dib dib_;
    mutable std::shared_ptr<std::vector<std::uint32_t>> pixels_ = std::make_shared<std::vector<std::uint32_t>>();
};

}  // namespace vcl
