// The registry of the Linux program: one .reg file per root key (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg) in one folder, ORVANE_REGISTRY_DIR or a folder under the user's data
// directory, made absolute once. Every open reads the file again, so another program's change
// shows at once.
//
// Like the registry itself the files are shared by every program of the user: a write holds a
// lock (flock on "registry.lock" beside the file that is really replaced) across read and
// replace, reads the file twice through one descriptor (the survey, as a lookup of its key reads
// it, then the copy), and puts a new file that differs only in the lines of the value written in
// place of the file it read, where it really lies (through symlinks), with exactly its owner,
// group, mode, ACL, extended attributes, encoding and line ends. Every other byte is copied as it
// is, never decoded. A file that is unreadable, or damaged where a lookup of the key reads, reads
// as a key that cannot be opened, is reported once on standard error and is never overwritten; a
// file its owner made read-only, or that has other names, is not written.
//
// Only regular files are read, never past kMaxFileSize, and nothing here blocks on what another
// program made of a name (a FIFO, a device). Files, folders and links that another user can
// change are not used at all (Trust.h). What the store trusts is in SECURITY.md.
//
// A lookup costs the same whatever else the file holds: opening a key decodes only the lines of
// that key (RegLoader), and not even those while the file is provably the one read last time
// (same device, inode, size, modification and change times to the nanosecond, and already that
// old when it was read, so that no later write can share its times). Memory stays within a few
// windows of the file whatever the size of a line that the lookup or the write passes over.
#pragma once

#include <ctime>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

#include "RegFile.h"
#include "platform/MemoryRegistry.h"

namespace platform {

class PosixRegistry : public MemoryRegistry {
public:
    // Far beyond any registry, and short of what the menu's memory holds.
    static constexpr off_t kMaxFileSize = off_t(256) << 20;
    // How long a write waits for another writer's lock before it fails.
    static constexpr int kLockWaitMilliseconds = 5000;

    // A relative folder is taken from the current directory now, once. An empty folder is no
    // folder: every open fails and says why (see DefaultFolder).
    explicit PosixRegistry(std::string folder);
    // ORVANE_REGISTRY_DIR, else $XDG_DATA_HOME/orvane-menu/registry (when it is absolute), else
    // ~/.local/share/... (when HOME is absolute), the home folder from the password database when
    // HOME is not set; always absolute. Empty when the user has no home at all: a shared folder in
    // its place would let another user plant the registry.
    static std::string DefaultFolder();

    long OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key) override;
    long SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                  std::uint32_t size) override;
    long CloseKey(HKEY key) override;
    std::string FileOf(HKEY root) const;
    const std::string& Folder() const { return folder_; }

protected:
    long Persist(HKEY root) override;
    // Seams for tests. Called with the new file written beside the old one, just before it
    // replaces it.
    virtual void BeforeReplace() {}
    // The name of a write's new file, beside the file it replaces: random, so nobody can plant it.
    virtual std::string TemporaryName(const std::string& base);
    // The status of an opened registry file, and the clock that tells whether it is settled.
    virtual int Status(int fd, struct stat& st);
    virtual timespec Now();
    // Makes a new file's content last: 0 or the error.
    virtual int SyncFile(int fd);
    // Makes a folder's new entry last: 0 or the error.
    virtual int SyncFolder(const std::string& folder);

private:
    // Where a root's file really lies, found only through folders no other user can change.
    struct Place {
        std::string folder, file;  // real paths
        bool missing = false;      // no file (or no folder) yet
        bool link = false;         // the root's file is a symbolic link to file
    };
    // False with the sentence that says why the file is not used.
    bool Locate(HKEY root, bool forWrite, Place& place, std::string& refusal);
    // The same for a lookup, from the last one while the file's name is as it was then: a file
    // opened without following links needs no more (another user can only put a file of theirs
    // there, which its status shows); a link is looked at again (lstat).
    bool LocateForLookup(HKEY root, Place& place, std::string& refusal);
    // Reads what one key needs of the root's file, or nothing when the file is unchanged; false
    // (with a message on standard error) when it is damaged or cannot be read.
    bool LoadKey(HKEY root, const std::string& subKey);
    // Each says what is wrong with the root's file once on standard error.
    bool Unreadable(HKEY root, const std::string& reason);                     // false; the root read as empty
    bool Damaged(HKEY root, const std::string& error);                         // false; the root read as empty
    long CannotWrite(const std::string& file, const std::string& reason, long error = kErrorAccessDenied);
    bool CheckOpened(HKEY root, int fd, const std::string& real, struct stat& st, bool& used);
    void Forget(HKEY root);  // what was read of the root, and when
    bool Settled(const struct stat& st);
    long Write(HKEY root, const Place& place);
    void Report(const std::string& message);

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
    struct Located {
        struct stat name;  // of a link
        Place place;
    };
    std::map<HKEY, Located> located_;
    std::map<HKEY, std::string> paths_;  // of keys open for writing, as the caller spelled them
    std::string pendingKey_;             // the value a write in progress puts in the file
    RegValue pending_;
    std::string folder_;
    std::set<std::string> reported_;
    std::vector<char> window_;  // what the file is read through
};

}  // namespace platform
