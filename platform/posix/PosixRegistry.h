// The registry of the Linux program: one .reg file per root key (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg) in one folder, ORVANE_REGISTRY_DIR or a folder under the user's data
// directory, made absolute once. Every open reads the file again, so another program's change
// shows at once. Like the registry itself the files are shared by every program of the user: a
// write holds a lock (flock on "registry.lock" in the folder) across read, change and replace,
// and replaces the file atomically where it really lies (through a symlink), keeping its mode,
// owner, encoding and line ends. A damaged or unreadable file reads as a key that cannot be
// opened, is reported once on standard error and is never overwritten.
//
// A lookup costs the same whatever else the file holds: opening a key for reading reads only
// the lines of that key (RegFile's KeySection), and not even those while the file is provably
// the one read last time (same device, inode, size, modification and change times to the
// nanosecond, and already that old when it was read, so that no later write can share its
// times). A write reads, changes and writes back the whole file.
#pragma once

#include <map>
#include <vector>

#include <sys/stat.h>
#include <set>
#include <string>

#include "RegFile.h"
#include "platform/MemoryRegistry.h"

namespace platform {

class PosixRegistry : public MemoryRegistry {
public:
    // A relative folder is taken from the current directory now, once.
    explicit PosixRegistry(std::string folder);
    // ORVANE_REGISTRY_DIR, else $XDG_DATA_HOME/orvane-menu/registry, else ~/.local/share/...,
    // the home folder from the password database when HOME is not set; always absolute.
    static std::string DefaultFolder();

    long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) override;
    long SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
    std::string FileOf(HKEY root) const;
    const std::string& Folder() const { return folder_; }

protected:
    long Persist(HKEY root) override;
    // Called with the new file written beside the old one, just before it replaces it; for tests
    // that stop a writer there.
    virtual void BeforeReplace() {}

private:
    // Reads the root's file; false (with a message on standard error) when it is damaged or
    // cannot be read.
    bool Load(HKEY root);
    // Reads what one key needs of the root's file, or nothing when the file is unchanged.
    bool LoadKey(HKEY root, const std::string& subKey);
    bool Parsed(HKEY root, const std::string& file, const std::string& text, const std::vector<int>* lines, bool whole);

    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        bool operator==(const Stamp& o) const;
    };
    struct Cached {
        Stamp stamp;
        std::string key;  // lower case; empty: the whole file
        bool settled = false;
        bool ok = false;
    };
    std::map<HKEY, Cached> cache_;
    void Report(const std::string& message);

    std::string folder_;
    std::map<HKEY, RegFileForm> forms_;
    std::set<std::string> reported_;
};

}  // namespace platform
