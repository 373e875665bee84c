// The registry object: one root, at most one open key, values read and written through the
// platform's registry service. Errors are raised as ERegistryException.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vcl {

class TRegistry {
public:
    explicit TRegistry(std::uint32_t access = platform::kKeyAllAccess) : access_(access) {}
    ~TRegistry() { CloseKey(); }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    platform::HKEY RootKey = platform::kHkeyCurrentUser;

    // Opens an existing key; a leading backslash makes the path start at the root. Never creates.
    bool OpenKeyReadOnly(const std::string& key) { return Open(key, platform::kKeyRead); }
    bool OpenKey(const std::string& key) { return Open(key, access_); }
    void CloseKey();

    // Reads a text value: empty when it is missing or has no data; raises "Invalid data type"
    // for a value that is not text and "Failed to get data" when its data cannot be read.
    std::string ReadString(const std::string& name);
    // Writes a REG_SZ value with its terminating zero; raises "Failed to set data" on failure,
    // and always when no key is open.
    void WriteString(const std::string& name, const std::string& value);

private:
    bool Open(const std::string& key, std::uint32_t access);

    std::uint32_t access_;
    platform::HKEY key_ = 0;
};

}  // namespace vcl
