// The window-description reader on any text: it reads it or refuses it with its own error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/vcl/Exceptions.h"
#include "platform/vcl/FormDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        vcl::ParseFormDescription(std::string(reinterpret_cast<const char*>(data), size), "TFORM1");
    } catch (const vcl::EFormError&) {
    }
    return 0;
}
