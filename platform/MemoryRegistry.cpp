#include "MemoryRegistry.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool EqualsLowerAscii(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i]) != lower[i]) return false;
    return true;
}

std::string_view TrimSeparators(std::string_view path)
{
    const auto first = path.find_first_not_of('\\');
    return first == std::string_view::npos ? std::string_view() : path.substr(first, path.find_last_not_of('\\') - first + 1);
}

// "a\\b\\" and "a\b" name the same key.
std::string KeyPath(const std::string& path) { return LowerAscii(std::string(TrimSeparators(path))); }

bool MemoryRegistry::KeyExists(HKEY root, const std::string& path) const
{
    const auto r = roots_.find(root);
    if (r == roots_.end()) return false;
    const std::string key = KeyPath(path);
    if (key.empty()) return true;
    // A key exists when it is listed or a listed key lies below it. Keys below it sort after
    // "key\\", never right after the key itself: a sibling "key extra" sorts between them.
    if (r->second.count(key) != 0) return true;
    const std::string below = key + '\\';
    const auto it = r->second.lower_bound(below);
    return it != r->second.end() && it->first.compare(0, below.size(), below) == 0;
}

long MemoryRegistry::OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key)
{
    if (root != kHkeyCurrentUser && root != kHkeyLocalMachine) return kErrorInvalidHandle;
    if (!KeyExists(root, subKey)) return kErrorFileNotFound;
    *key = next_++;
    handles_[*key] = {root, KeyPath(subKey), access};
    return kErrorSuccess;
}

long MemoryRegistry::QueryValue(HKEY key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* size)
{
    const auto h = handles_.find(key);
    if (h == handles_.end()) return kErrorInvalidHandle;
    if ((h->second.access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    const RegValue* value = FindValue(h->second.root, h->second.path, name);
    if (value == nullptr) return kErrorFileNotFound;
    if (type != nullptr) *type = value->type;
    const auto needed = static_cast<std::uint32_t>(value->data.size());
    if (data != nullptr) {
        if (size == nullptr || *size < needed) {
            if (size != nullptr) *size = needed;
            return kErrorMoreData;
        }
        if (needed > 0) std::memcpy(data, value->data.data(), needed);
    }
    if (size != nullptr) *size = needed;
    return kErrorSuccess;
}

long MemoryRegistry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                              std::uint32_t size)
{
    const auto h = handles_.find(key);
    if (h == handles_.end()) return kErrorInvalidHandle;
    if ((h->second.access & kKeySetValue) == 0) return kErrorAccessDenied;
    RegRoot& root = roots_[h->second.root];
    const RegRoot saved = root;
    SetValueOf(h->second.root, h->second.path, name, type, std::vector<std::uint8_t>(data, data + size));
    const long result = Persist(h->second.root);
    if (result != kErrorSuccess) root = saved;  // what could not be kept is not pretended
    return result;
}

long MemoryRegistry::CloseKey(HKEY key)
{
    return handles_.erase(key) ? kErrorSuccess : kErrorInvalidHandle;
}

void MemoryRegistry::AddKey(HKEY root, const std::string& path)
{
    RegKey& key = roots_[root][KeyPath(path)];
    if (key.path.empty()) key.path = TrimSeparators(path);
}

void MemoryRegistry::SetValueOf(HKEY root, const std::string& path, const std::string& name, std::uint32_t type,
                                std::vector<std::uint8_t> data)
{
    AddKey(root, path);
    RegKey& key = roots_[root][KeyPath(path)];
    RegValue& value = key.values[LowerAscii(name)];
    if (value.name.empty()) value.name = name;
    value.type = type;
    value.data = std::move(data);
}

const RegValue* MemoryRegistry::FindValue(HKEY root, const std::string& path, const std::string& name) const
{
    const auto r = roots_.find(root);
    if (r == roots_.end()) return nullptr;
    const auto k = r->second.find(KeyPath(path));
    if (k == r->second.end()) return nullptr;
    const auto v = k->second.values.find(LowerAscii(name));
    return v == k->second.values.end() ? nullptr : &v->second;
}

}  // namespace platform
