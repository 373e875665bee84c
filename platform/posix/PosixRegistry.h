// The registry of the Linux program: one .reg file per root key (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg) in one folder, ORVANE_REGISTRY_DIR or a folder under the user's data
// directory. Every open reads the file again, so another program's change shows at once; every
// write replaces the file atomically. A damaged file reads as a key that cannot be opened and is
// never overwritten.
#pragma once

#include <set>
#include <string>

#include "platform/MemoryRegistry.h"

namespace platform {

class PosixRegistry : public MemoryRegistry {
public:
    explicit PosixRegistry(std::string folder) : folder_(std::move(folder)) {}
    // ORVANE_REGISTRY_DIR, else $XDG_DATA_HOME/orvane-menu/registry, else ~/.local/share/...
    static std::string DefaultFolder();

    long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) override;
    long SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
    std::string FileOf(HKEY root) const;

protected:
    long Persist(HKEY root) override;

private:
    // Reads the root's file; false (with a message on standard error) when it is damaged.
    bool Load(HKEY root);

    std::string folder_;
    std::set<std::string> reported_;
};

}  // namespace platform
