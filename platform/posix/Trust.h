// Whether another local user can change a path: the one rule for the registry and for the
// programs it names. A path is the user's when every folder on the way, every link followed and
// the path itself belong to the user or to root, and no one else may write them, by mode bits or
// by any ACL entry (a named user or group with write, whatever the mask shows). A folder above may
// be a root-owned sticky folder (/tmp): others may add names there but never rename or remove the
// user's. Links are resolved one component at a time, each checked.
#pragma once

#include <string>

#include <sys/stat.h>

namespace platform {

struct Walk {
    std::string real;     // where the path really lies (as far as it exists; the rest appended)
    bool missing = false; // a component does not exist (yet)
    // What another user can change, and how: empty when nothing.
    std::string blame;
    enum class Why { None, Owner, Writable, Acl, Link, Error } why = Why::None;
    bool ours = false;  // what is blamed is the user's own (so the user can change its mode)
    std::string error;  // Error: why a component could not be looked at
};

// Resolves an absolute path; what it finally names may not be merely sticky, and for a file
// (file) neither may the folder that holds it. False with blame set when another user can
// change something on the way, or with Why::Error.
bool Resolve(const std::string& path, bool file, Walk& walk);
// The same rule for an opened file (its own status); blames path.
bool Trusted(int fd, const struct stat& st, const std::string& path, Walk& walk);
// What the user can do about walk's blame, in a few words; what: what to move ("the registry").
std::string Remedy(const Walk& walk, const std::string& what);

}  // namespace platform
