#include <gtest/gtest.h>

#include <cstring>

#include "platform/vcl/Graphics.h"

namespace {

using vcl::TBitmap;

std::vector<std::uint8_t> Dib(int width, int height, int bits = 16)
{
    std::vector<std::uint8_t> d(40 + std::size_t((width * 2 + 3) & ~3) * std::abs(height) + 2, 0);
    auto put32 = [&](int at, std::uint32_t v) { std::memcpy(&d[at], &v, 4); };
    put32(0, 40);
    put32(4, std::uint32_t(width));
    put32(8, std::uint32_t(height));
    d[12] = 1;
    d[14] = std::uint8_t(bits);
    return d;
}

TEST(Widen5, UsesTheTopBitsAgainAtTheBottom)
{
    EXPECT_EQ(vcl::Widen5(0), 0u);
    EXPECT_EQ(vcl::Widen5(31), 255u);
    EXPECT_EQ(vcl::Widen5(16), 132u);
    EXPECT_EQ(vcl::Xrgb555(0x7C00), 0xFF0000u);
    EXPECT_EQ(vcl::Xrgb555(0x03E0), 0x00FF00u);
    EXPECT_EQ(vcl::Xrgb555(0x801F), 0x0000FFu);  // bit 15 carries no colour
}

TEST(LoadFromDib, ReadsBottomUpRows)
{
    auto d = Dib(3, 2);
    // Stored first is the bottom row (y = 1). Rows are 8 bytes: 6 of pixels, 2 of filler.
    d[40 + 0] = 0x00; d[40 + 1] = 0x7C;   // (0,1) red
    d[48 + 4] = 0x1F; d[48 + 5] = 0x00;   // (2,0) blue
    TBitmap b;
    ASSERT_TRUE(b.LoadFromDib(d.data(), d.size()));
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixel(0, 1), 0xFF0000u);
    EXPECT_EQ(b.Pixel(2, 0), 0x0000FFu);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
}

TEST(LoadFromDib, RefusesWhatIsNotAFiveFiveFiveBitmap)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    auto shortRows = Dib(460, 289);
    shortRows.resize(shortRows.size() - 100);
    auto eightBit = Dib(4, 4, 8);
    auto zeroWidth = Dib(0, 4);
    auto huge = Dib(4, 4);
    const std::uint32_t big = 0x7FFFFFFF;
    std::memcpy(&huge[8], &big, 4);
    auto colours = Dib(4, 4);
    colours[32] = 16;
    auto compressed = Dib(4, 4);
    compressed[16] = 3;
    const Case cases[] = {{"empty", {}}, {"header only", std::vector<std::uint8_t>(39, 0)},
                          {"truncated rows", shortRows}, {"8 bits", eightBit}, {"zero width", zeroWidth},
                          {"huge height", huge}, {"colour table", colours}, {"bitfields", compressed}};
    for (const auto& c : cases) {
        TBitmap b(2, 2, 7);
        EXPECT_FALSE(b.LoadFromDib(c.data.data(), c.data.size())) << c.name;
        EXPECT_EQ(b.Width(), 2) << c.name << ": left as it was";
        EXPECT_FALSE(b.ViewDib(c.data.data(), c.data.size())) << c.name;
        EXPECT_EQ(b.Width(), 2) << c.name << ": left as it was";
    }
}

// A bitmap read in place shows what its bytes hold when it is read, not when it was made; copies
// from it, a copy written to and its whole pixels read as the decoded bitmap does.
TEST(ViewDib, ReadsTheBytesWhereTheyAreBottomUpAndTopDown)
{
    for (const int height : {2, -2}) {
        SCOPED_TRACE(height);
        auto d = Dib(3, height);
        const std::size_t top = height > 0 ? 48 : 40;  // rows are 8 bytes; bottom-up stores the top row last
        TBitmap view;
        ASSERT_TRUE(view.ViewDib(d.data(), d.size()));
        d[top + 2] = 0x1F;  // (1,0) blue, written after the view was made
        d[top + 3] = 0x80;  // bit 15: no colour
        d[(top == 40 ? 48 : 40) + 4] = 0xE0;  // (2,1) a little green
        d[(top == 40 ? 48 : 40) + 5] = 0x03;
        TBitmap decoded;
        ASSERT_TRUE(decoded.LoadFromDib(d.data(), d.size()));
        EXPECT_EQ(view.Pixel(1, 0), 0x0000FFu);
        EXPECT_EQ(view.Pixel(2, 1), 0x00FF00u);
        EXPECT_EQ(view.Pixel(0, 0), 0u);

        TBitmap part(4, 3, 0xABCDEF);
        part.CopyRect({1, 1, 4, 3}, view, {0, 0, 3, 2});
        const std::uint32_t expected[3][4] = {{0xABCDEF, 0xABCDEF, 0xABCDEF, 0xABCDEF},
                                              {0xABCDEF, 0, 0x0000FF, 0},
                                              {0xABCDEF, 0, 0, 0x00FF00}};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(part.Pixel(x, y), expected[y][x]) << x << "," << y;

        TBitmap written = view;
        written.SetPixel(0, 0, 0x123456);
        EXPECT_EQ(written.Pixel(0, 0), 0x123456u);
        EXPECT_EQ(written.Pixel(1, 0), 0x0000FFu);
        EXPECT_EQ(view.Pixel(0, 0), 0u) << "the view is not written through";
        EXPECT_EQ(d[top] | d[top + 1], 0) << "nor are its bytes";
        EXPECT_EQ(std::vector<std::uint32_t>(view.Data(), view.Data() + 6),
                  std::vector<std::uint32_t>(decoded.Data(), decoded.Data() + 6));
    }
}

TEST(CopyRect, ClipsToBothBitmaps)
{
    TBitmap src(4, 4, 0x111111);
    src.SetPixel(3, 3, 0x222222);
    TBitmap dst(3, 3, 0xFFFFFF);
    dst.CopyRect({0, 0, 3, 3}, src, {2, 2, 5, 5});  // the source runs one column and row past its end
    EXPECT_EQ(dst.Pixel(0, 0), 0x111111u);
    EXPECT_EQ(dst.Pixel(1, 1), 0x222222u);
    EXPECT_EQ(dst.Pixel(2, 2), 0xFFFFFFu);  // not written
    EXPECT_EQ(dst.Pixel(2, 0), 0xFFFFFFu);
}

}  // namespace
