#include "Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void EndOnFatalError(const std::string& what)
{
    std::fprintf(stderr, "orvane-menu: %s\n", what.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace platform
