#include "Graphics.h"

#include <algorithm>

namespace vcl {

TBitmap::TBitmap(int width, int height, std::uint32_t fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::size_t(width_) * height_, fill)
{
}

void TBitmap::CopyRect(const TRect& dest, const TBitmap& src, const TRect& source)
{
    const int w = std::min(dest.Width(), source.Width());
    const int h = std::min(dest.Height(), source.Height());
    for (int row = 0; row < h; ++row) {
        const int sy = source.top + row;
        const int dy = dest.top + row;
        if (sy < 0 || sy >= src.height_ || dy < 0 || dy >= height_) continue;
        for (int col = 0; col < w; ++col) {
            const int sx = source.left + col;
            const int dx = dest.left + col;
            if (sx < 0 || sx >= src.width_ || dx < 0 || dx >= width_) continue;
            SetPixel(dx, dy, src.Pixel(sx, sy));
        }
    }
}

namespace {

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool TBitmap::LoadFromDib(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 40;
    if (data == nullptr || size < kHeader || U32(data) != kHeader) return false;
    const auto width = std::int32_t(U32(data + 4));
    const auto height = std::int32_t(U32(data + 8));
    if (U16(data + 12) != 1 || U16(data + 14) != 16 || U32(data + 16) != 0) return false;
    if (U32(data + 32) != 0) return false;  // a colour table would precede the rows
    // A top-down bitmap has a negative height; the sheets are bottom-up but both are read.
    const bool bottomUp = height > 0;
    const std::int64_t rows = bottomUp ? height : -std::int64_t(height);
    if (width <= 0 || width > 32768 || rows <= 0 || rows > 32768) return false;
    const std::size_t stride = (std::size_t(width) * 2 + 3) & ~std::size_t(3);
    if ((size - kHeader) / stride < std::size_t(rows)) return false;

    TBitmap decoded(width, int(rows), 0);
    for (int y = 0; y < rows; ++y) {
        const std::size_t stored = bottomUp ? std::size_t(rows - 1 - y) : std::size_t(y);
        const std::uint8_t* row = data + kHeader + stored * stride;
        for (int x = 0; x < width; ++x) decoded.SetPixel(x, y, Xrgb555(U16(row + 2 * x)));
    }
    *this = std::move(decoded);
    return true;
}

}  // namespace vcl
