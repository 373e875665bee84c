// The sheet and icon decoders on any bytes: they decode them or refuse them, and never read
// outside what they were given.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    vcl::TBitmap sheet;
    if (sheet.LoadFromDib(data, size) && (sheet.Width() <= 0 || sheet.Height() <= 0)) __builtin_trap();
    vcl::TBitmap icon;
    if (icon.LoadFromIcon(data, size) && (icon.Width() <= 0 || icon.Height() <= 0)) __builtin_trap();
    return 0;
}
