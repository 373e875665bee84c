#include "Graphics.h"

#include <algorithm>

namespace vcl {

TBitmap::TBitmap(int width, int height, std::uint32_t fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(std::make_shared<std::vector<std::uint32_t>>(std::size_t(width_) * height_, fill))
{
}

namespace {

// Widens a row of 5-5-5 pixels, stored little-endian, to 32 bits.
void WidenRow(const std::uint8_t* from, int count, std::uint32_t* to)
{
    for (int x = 0; x < count; ++x) to[x] = Xrgb555(std::uint16_t(from[2 * x] | from[2 * x + 1] << 8));
}

}  // namespace

void TBitmap::Widen() const
{
    if (dib_.rows == nullptr) return;
    auto pixels = std::make_shared<std::vector<std::uint32_t>>(std::size_t(width_) * std::size_t(height_));
    for (int y = 0; y < height_; ++y)
        WidenRow(dib_.rows + std::ptrdiff_t(y) * dib_.step, width_, pixels->data() + std::size_t(y) * std::size_t(width_));
    pixels_ = std::move(pixels);
    dib_ = {};
}

std::vector<std::uint32_t>& TBitmap::Own()
{
    Widen();
    if (pixels_.use_count() > 1) pixels_ = std::make_shared<std::vector<std::uint32_t>>(*pixels_);
    return *pixels_;
}

void TBitmap::FillRect(const TRect& r, std::uint32_t c)
{
    const TRect in = Intersect(r, {0, 0, width_, height_});
    if (in.Empty()) return;
    std::uint32_t* to = Own().data();
    for (int y = in.top; y < in.bottom; ++y) std::fill_n(to + std::size_t(y) * width_ + in.left, in.Width(), c);
}

void TBitmap::CopyRect(const TRect& dest, const TBitmap& src, const TRect& source)
{
    // Clip once against both bitmaps, then copy whole rows.
    int w = std::min(dest.Width(), source.Width());
    int h = std::min(dest.Height(), source.Height());
    int sx = source.left, sy = source.top, dx = dest.left, dy = dest.top;
    const int skipX = std::max({0, -sx, -dx});
    const int skipY = std::max({0, -sy, -dy});
    sx += skipX, dx += skipX, w -= skipX;
    sy += skipY, dy += skipY, h -= skipY;
    w = std::min({w, src.width_ - sx, width_ - dx});
    h = std::min({h, src.height_ - sy, height_ - dy});
    if (w <= 0 || h <= 0) return;
    std::uint32_t* to = Own().data();  // first: src may be this bitmap
    if (src.dib_.rows != nullptr) {
        for (int row = 0; row < h; ++row)
            WidenRow(src.dib_.rows + std::ptrdiff_t(sy + row) * src.dib_.step + 2 * std::ptrdiff_t(sx), w,
                     to + std::size_t(dy + row) * width_ + dx);
        return;
    }
    const std::uint32_t* from = src.pixels_->data();
    for (int row = 0; row < h; ++row)
        std::copy_n(from + std::size_t(sy + row) * src.width_ + sx, w, to + std::size_t(dy + row) * width_ + dx);
}

namespace {

std::uint32_t U32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
std::uint16_t U16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool TBitmap::ViewDib(const std::uint8_t* data, std::size_t size)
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

    TBitmap view;
    view.width_ = width;
    view.height_ = int(rows);
    view.dib_.rows = data + kHeader + (bottomUp ? std::size_t(rows - 1) * stride : 0);
    view.dib_.step = bottomUp ? -std::ptrdiff_t(stride) : std::ptrdiff_t(stride);
    *this = std::move(view);
    return true;
}

bool TBitmap::LoadFromDib(const std::uint8_t* data, std::size_t size)
{
    TBitmap decoded;
    if (!decoded.ViewDib(data, size)) return false;
    decoded.Widen();
    *this = std::move(decoded);
    return true;
}

bool TBitmap::LoadFromIcon(const std::uint8_t* data, std::size_t size)
{
    if (data == nullptr || size < 6 + 16 || U16(data) != 0 || U16(data + 2) != 1 || U16(data + 4) == 0) return false;
    const std::uint32_t length = U32(data + 6 + 8);
    const std::uint32_t offset = U32(data + 6 + 12);
    if (offset > size || length > size - offset || length < 40) return false;
    const std::uint8_t* dib = data + offset;
    const auto width = std::int32_t(U32(dib + 4));
    const auto height2 = std::int32_t(U32(dib + 8));
    const int bits = U16(dib + 14);
    if (U32(dib) != 40 || width <= 0 || width > 256 || height2 <= 0 || height2 > 512 || height2 % 2 != 0) return false;
    if (bits != 4 && bits != 8) return false;
    const int height = height2 / 2;
    const std::size_t colours = U32(dib + 32) != 0 ? U32(dib + 32) : (std::size_t(1) << bits);
    if (colours > (std::size_t(1) << bits)) return false;
    const std::size_t xorStride = ((std::size_t(width) * bits + 31) / 32) * 4;
    const std::size_t andStride = ((std::size_t(width) + 31) / 32) * 4;
    const std::size_t need = 40 + colours * 4 + (xorStride + andStride) * std::size_t(height);
    if (need > length) return false;
    const std::uint8_t* palette = dib + 40;
    const std::uint8_t* xorRows = palette + colours * 4;
    const std::uint8_t* andRows = xorRows + xorStride * std::size_t(height);
    TBitmap decoded(width, height, 0);
    for (int y = 0; y < height; ++y) {
        const std::size_t stored = std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* row = xorRows + stored * xorStride;
            std::size_t index = bits == 8 ? row[x] : (x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 15);
            if (index >= colours) index = 0;
            const std::uint8_t* c = palette + index * 4;
            const bool transparent = (andRows[stored * andStride + std::size_t(x) / 8] >> (7 - x % 8)) & 1;
            decoded.SetPixel(x, y, (transparent ? 0u : 0xFF000000u) | std::uint32_t(c[2]) << 16 | std::uint32_t(c[1]) << 8 | c[0]);
        }
    }
    *this = std::move(decoded);
    return true;
}

}  // namespace vcl
