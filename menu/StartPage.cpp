#include "StartPage.h"

namespace menu {

StartPageAddress ReadStartPage(const std::uint8_t* data, std::size_t size)
{
    if (size != kStartPageResourceSize)
        return {"", "it is " + std::to_string(size) + " bytes, not " + std::to_string(kStartPageResourceSize)};
    std::size_t length = 0;
    while (length < size && data[length] != 0) ++length;
    if (length == size) return {"", "the address has no zero after it"};
    for (std::size_t i = length; i < size; ++i)
        if (data[i] != 0) return {"", "the bytes after the address are not all zero"};
    const std::string address(reinterpret_cast<const char*>(data), length);
    for (const char c : address)
        if (c <= ' ' || c > '~' || c == '"' || c == '\'' || c == '\\')
            return {"", "the address holds a character no address may hold"};
    const bool http = address.rfind("http://", 0) == 0, https = address.rfind("https://", 0) == 0;
    const std::size_t host = http ? 7 : 8;
    if ((!http && !https) || address.size() <= host || address[host] == '/' || address.back() != '/')
        return {"", "it is not an http:// or https:// address ending with a slash"};
    return {address, ""};
}

}  // namespace menu
