// The committed sheet files: exact format, and the four sheets the same outside the buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "menu/Buttons.h"
#include "platform/vcl/Graphics.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at)
{
    std::uint32_t v;
    std::memcpy(&v, &d[at], 4);
    return v;
}

std::vector<std::uint8_t> Sheet(int n)
{
    return ReadFile(std::string(ORVANE_SOURCE_DIR) + "/res/BITMAP_" + std::to_string(n) + ".bmp");
}

TEST(SheetFiles, HaveTheExactResourceFormat)
{
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const auto file = Sheet(n);
        ASSERT_EQ(file.size(), 14u + 265922u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(U32(file, 10), 54u);  // the rows follow the 40-byte header directly
        const std::vector<std::uint8_t> res(file.begin() + 14, file.end());
        const std::uint32_t expected[] = {40, 460, 289};
        for (int i = 0; i < 3; ++i) EXPECT_EQ(U32(res, 4 * i), expected[i]);
        EXPECT_EQ(res[12] | res[13] << 8, 1);
        EXPECT_EQ(res[14] | res[15] << 8, 16);
        EXPECT_EQ(U32(res, 16), 0u);
        EXPECT_EQ(U32(res, 20), 265882u);
        EXPECT_EQ(U32(res, 24), 2834u);
        EXPECT_EQ(U32(res, 28), 2834u);
        EXPECT_EQ(U32(res, 32), 0u);
        EXPECT_EQ(U32(res, 36), 0u);
        EXPECT_EQ(res[265920], 0);
        EXPECT_EQ(res[265921], 0);
        for (std::size_t at = 40; at < 265920; at += 2) ASSERT_EQ(res[at + 1] & 0x80, 0) << "bit 15 set at " << at;
    }
}

TEST(SheetFiles, AgreeOutsideTheButtonsButForTheCaption)
{
    std::vector<vcl::TBitmap> sheets(4);
    for (int n = 1; n <= 4; ++n) {
        const auto file = Sheet(n);
        ASSERT_TRUE(sheets[n - 1].LoadFromDib(file.data() + 14, file.size() - 14));
    }
    int differing = 0;
    for (int y = 0; y < 289; ++y)
        for (int x = 0; x < 460; ++x) {
            bool inButton = false;
            for (const auto& b : menu::kButtons)
                inButton |= x >= b.left && x < b.left + b.width && y >= b.top && y < b.top + b.height;
            const bool inCaption = x >= 237 && x <= 433 && y >= 264 && y <= 282;
            const bool same = sheets[0].Pixel(x, y) == sheets[1].Pixel(x, y) && sheets[1].Pixel(x, y) == sheets[2].Pixel(x, y) &&
                              sheets[2].Pixel(x, y) == sheets[3].Pixel(x, y);
            if (!same) {
                ++differing;
                ASSERT_TRUE(inButton || inCaption) << "the sheets differ at " << x << "," << y;
            }
        }
    EXPECT_GT(differing, 1000) << "the four looks must differ inside the buttons";
}

}  // namespace
