// The publisher's website address, the start page that the tick box writes. The program carries
// it as a resource, so that the publisher's kit can write it into a built program; the window
// class reads the resource and hands its bytes here. The rule for an address lives in
// tools/start_page.py (the build, the kit and the disc checker apply it); this only refuses a
// resource that is not one written by them, so that a damaged program never writes a wrong address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace menu {

inline constexpr const char* kStartPageResource = "STARTPAGE";  // RCDATA
// The resource's fixed size: the address, at most 255 characters, then zeros to the end.
inline constexpr std::size_t kStartPageResourceSize = 256;

struct StartPageAddress {
    std::string address;  // empty when the resource is damaged
    std::string fault;    // why, when it is
};

// The address a STARTPAGE resource holds: printable ASCII without blanks or quotes, beginning
// with http:// or https:// and ending with a slash, followed by zeros only.
StartPageAddress ReadStartPage(const std::uint8_t* data, std::size_t size);

}  // namespace menu
