#include "Registry.h"

#include <cstring>
#include <vector>

#include "Exceptions.h"

namespace vcl {

using platform::ThePlatform;

bool TRegistry::Open(const std::string& key, std::uint32_t access)
{
    CloseKey();
    const std::string relative = !key.empty() && key.front() == '\\' ? key.substr(1) : key;
    platform::HKEY opened = 0;
    if (ThePlatform().registry.OpenKey(RootKey, relative, access, &opened) != platform::kErrorSuccess) return false;
    key_ = opened;
    return true;
}

void TRegistry::CloseKey()
{
    if (key_ != 0) ThePlatform().registry.CloseKey(key_);
    key_ = 0;
}

std::string TRegistry::ReadString(const std::string& name)
{
    auto& registry = ThePlatform().registry;
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    if (key_ == 0 || registry.QueryValue(key_, name, &type, nullptr, &size) != platform::kErrorSuccess) return {};
    if (size == 0) return {};
    std::vector<std::uint8_t> buffer(size);
    if (registry.QueryValue(key_, name, &type, buffer.data(), &size) != platform::kErrorSuccess)
        throw ERegistryException(FormatMessage(kSRegGetDataFailed, name));
    if (type != platform::kRegSz && type != platform::kRegExpandSz)
        throw ERegistryException(FormatMessage(kSInvalidRegType, name));
    // The text ends at its first NUL, or with the buffer when it holds none.
    const std::size_t used = std::min<std::size_t>(size, buffer.size());
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(buffer.data(), 0, used));
    return std::string(buffer.begin(), end ? buffer.begin() + (end - buffer.data()) : buffer.begin() + used);
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(value.c_str());
    const auto size = static_cast<std::uint32_t>(value.size() + 1);
    if (key_ == 0 || ThePlatform().registry.SetValue(key_, name, platform::kRegSz, data, size) != platform::kErrorSuccess)
        throw ERegistryException(FormatMessage(kSRegSetDataFailed, name));
}

}  // namespace vcl
