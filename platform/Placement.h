// Where the main window goes at its first showing: centred on the bounding box of all displays,
// the origin of that box not added, each quotient truncated toward zero and kept off negative.
#pragma once

namespace platform {

struct Point {
    int x = 0;
    int y = 0;
};

inline Point CentredOrigin(int virtualWidth, int virtualHeight, int outerWidth, int outerHeight)
{
    const int left = (virtualWidth - outerWidth) / 2;  // C++ division truncates toward zero
    const int top = (virtualHeight - outerHeight) / 2;
    return {left < 0 ? 0 : left, top < 0 ? 0 : top};
}

}  // namespace platform
