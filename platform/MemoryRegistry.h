// A registry held in memory with the calling conventions of the Windows registry functions. The
// headless backend uses it as it is; the Linux store loads it from and saves it to .reg files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Platform.h"

namespace platform {

struct RegValue {
    std::string name;  // as first written; names compare without regard to case
    std::uint32_t type = kRegNone;
    std::vector<std::uint8_t> data;
};

struct RegKey {
    std::string path;  // as first written, below its root
    std::map<std::string, RegValue> values;  // by lower-case name
};

inline bool operator==(const RegValue& a, const RegValue& b)
{
    return a.name == b.name && a.type == b.type && a.data == b.data;
}
inline bool operator==(const RegKey& a, const RegKey& b) { return a.path == b.path && a.values == b.values; }

// All keys of one root, by lower-case path.
using RegRoot = std::map<std::string, RegKey>;

std::string LowerAscii(std::string s);
// Whether text is lower (already lower case) but for the case of its ASCII letters.
bool EqualsLowerAscii(std::string_view text, std::string_view lower);
// A path without the separators at its ends, which name nothing.
std::string_view TrimSeparators(std::string_view path);
// A key's path as the registry compares it: lower case, no separators at its ends.
std::string KeyPath(const std::string& path);

class MemoryRegistry : public RegistryService {
public:
    long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) override;
    long QueryValue(HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                    std::uint32_t* size) override;
    long SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
    long CloseKey(HKEY key) override;

    // Direct access for loading, saving and tests.
    RegRoot& Root(HKEY root) { return roots_[root]; }
    void SetValueOf(HKEY root, const std::string& path, const std::string& name, std::uint32_t type,
                    std::vector<std::uint8_t> data);
    void AddKey(HKEY root, const std::string& path);
    const RegValue* FindValue(HKEY root, const std::string& path, const std::string& name) const;
    bool KeyExists(HKEY root, const std::string& path) const;
    std::size_t OpenHandles() const { return handles_.size(); }
    // The root key an open handle lies under; 0 for a handle that is not open.
    HKEY RootOf(HKEY key) const
    {
        const auto it = handles_.find(key);
        return it == handles_.end() ? 0 : it->second.root;
    }

protected:
    // Called after a value was changed; a store that keeps the root elsewhere saves it here.
    virtual long Persist(HKEY /*root*/) { return kErrorSuccess; }

private:
    struct Handle {
        HKEY root;
        std::string path;  // lower case
        std::uint32_t access;
    };
    std::map<HKEY, RegRoot> roots_;
    std::map<HKEY, Handle> handles_;
    HKEY next_ = 0x1000;
};

}  // namespace platform
