#include "Trust.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform {

namespace {

enum class Trust { Ours, Sticky, Owner, Writable, Acl };

bool TrustedOwner(uid_t uid) { return uid == 0 || uid == geteuid(); }

// Whether an access ACL lets anyone but the owner write: the owning group, a named group, a named
// user other than this one or root, or everyone. The mask is not consulted: the owner widens it
// with any chmod g+w. -1: there is no ACL, and the mode bits tell.
int AclLetsOthersWrite(int fd, const std::string& path)
{
    constexpr const char* kAcl = "system.posix_acl_access";
    auto get = [&](void* to, std::size_t size) { return fd >= 0 ? fgetxattr(fd, kAcl, to, size) : lgetxattr(path.c_str(), kAcl, to, size); };
    std::vector<unsigned char> acl(256);
    ssize_t n = get(acl.data(), acl.size());
    if (n < 0 && errno == ERANGE && (n = get(nullptr, 0)) > 0) {
        acl.resize(std::size_t(n));
        n = get(acl.data(), acl.size());
    }
    if (n < 0) return errno == ENODATA || errno == ENOTSUP ? -1 : 1;  // one that cannot be read is not trusted
    constexpr unsigned kUserObj = 0x01, kUser = 0x02, kMask = 0x10, kWrite = 0x02;
    for (std::size_t at = 4; at + 8 <= std::size_t(n); at += 8) {  // after the version: tag, permissions, id
        const unsigned tag = acl[at] | unsigned(acl[at + 1]) << 8, perm = acl[at + 2] | unsigned(acl[at + 3]) << 8;
        const uid_t id = acl[at + 4] | uid_t(acl[at + 5]) << 8 | uid_t(acl[at + 6]) << 16 | uid_t(acl[at + 7]) << 24;
        if ((perm & kWrite) == 0 || tag == kUserObj || tag == kMask || (tag == kUser && TrustedOwner(id))) continue;
        return 1;
    }
    return 0;
}

Trust TrustOf(const struct stat& st, const std::string& path, int fd = -1)
{
    if (!TrustedOwner(st.st_uid)) return Trust::Owner;
    const int acl = S_ISLNK(st.st_mode) ? 0 : AclLetsOthersWrite(fd, path);
    if (acl == 0 || (acl < 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0)) return Trust::Ours;
    // Others may add names to a root's sticky folder, but never rename or remove the user's.
    if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && st.st_uid == 0) return Trust::Sticky;
    return acl > 0 ? Trust::Acl : Trust::Writable;
}

std::string Join(const std::string& folder, const std::string& name) { return folder == "/" ? "/" + name : folder + "/" + name; }

std::string Parent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// The names of a path, without empty ones and ".", in front of what is left.
void PushFront(const std::string& path, std::deque<std::string>& rest)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at <= path.size();) {
        const auto slash = std::min(path.find('/', at), path.size());
        if (slash > at && path.compare(at, slash - at, ".") != 0) names.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    rest.insert(rest.begin(), names.begin(), names.end());
}

bool Blame(Walk& walk, const std::string& what, Walk::Why why, bool ours)
{
    walk.blame = what;
    walk.why = why;
    walk.ours = ours;
    return false;
}

bool BlameFor(Walk& walk, const std::string& what, Trust trust, const struct stat& of)
{
    return Blame(walk, what, trust == Trust::Owner ? Walk::Why::Owner : trust == Trust::Acl ? Walk::Why::Acl : Walk::Why::Writable,
                 of.st_uid == geteuid());
}

bool Failed(Walk& walk, const std::string& what, int error)
{
    walk.blame = what;
    walk.why = Walk::Why::Error;
    walk.error = std::strerror(error);
    return false;
}

}  // namespace

bool Resolve(const std::string& path, bool file, Walk& walk)
{
    walk = Walk{};
    std::deque<std::string> rest;
    PushFront(path, rest);
    std::string real = "/";
    struct stat st{};
    if (lstat("/", &st) != 0) return Failed(walk, "/", errno);
    Trust here = TrustOf(st, real), holder = here;
    auto blame = [&](const std::string& what, Trust trust, const struct stat& of) { return BlameFor(walk, what, trust, of); };
    if (here != Trust::Ours && here != Trust::Sticky) return blame(real, here, st);
    for (int links = 0; !rest.empty();) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == "..") {  // a folder already checked
            real = Parent(real);
            if (lstat(real.c_str(), &st) != 0) return Failed(walk, real, errno);
            here = TrustOf(st, real);
            continue;
        }
        const std::string next = Join(real, name);
        if (lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT) return Failed(walk, next, errno);
            walk.missing = true;
            walk.real = next;
            for (const auto& n : rest) walk.real = Join(walk.real, n);
            // What another user may add to a sticky folder is theirs.
            if (here == Trust::Sticky && (rest.empty() || file)) return Blame(walk, real, Walk::Why::Writable, false);
            return true;
        }
        if (S_ISLNK(st.st_mode)) {
            if (!TrustedOwner(st.st_uid)) return Blame(walk, next, Walk::Why::Link, false);
            std::vector<char> target(std::size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
            const ssize_t n = readlink(next.c_str(), target.data(), target.size());
            if (n < 0) return Failed(walk, next, errno);
            if (++links > 40 || std::size_t(n) >= target.size()) return Failed(walk, next, ELOOP);
            const std::string to(target.data(), std::size_t(n));
            if (!to.empty() && to[0] == '/') {
                real = "/";
                if (lstat("/", &st) != 0) return Failed(walk, "/", errno);
                here = TrustOf(st, real);
            }
            PushFront(to, rest);
            continue;
        }
        // A device or a FIFO at the end is never read as a registry file or started, whoever may write it.
        const bool special = rest.empty() && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        const Trust trust = special ? Trust::Ours : TrustOf(st, next);
        if (trust != Trust::Ours && (trust != Trust::Sticky || rest.empty())) return blame(next, trust, st);
        if (!rest.empty() && !S_ISDIR(st.st_mode)) return Failed(walk, next, ENOTDIR);
        holder = here;
        here = trust;
        real = next;
    }
    walk.real = real;
    if (file && holder == Trust::Sticky) return Blame(walk, Parent(real), Walk::Why::Writable, false);
    return true;
}

bool Trusted(int fd, const struct stat& st, const std::string& path, Walk& walk)
{
    walk = Walk{};
    const Trust trust = TrustOf(st, path, fd);
    return trust == Trust::Ours || BlameFor(walk, path, trust, st);
}

std::string Remedy(const Walk& walk, const std::string& what)
{
    const std::string move = "move " + what + " to a folder of the player's own";
    switch (walk.why) {
    case Walk::Why::Owner: return "it is another user's: " + move;
    case Walk::Why::Link: return "remove the link";
    case Walk::Why::Acl: return walk.ours ? "remove the ACL entries that let others write it: setfacl -b " + walk.blame : "it is shared: " + move;
    case Walk::Why::Writable: return walk.ours ? "make it writable by the player alone: chmod go-w " + walk.blame : "it is shared: " + move;
    default: return walk.error;
    }
}

}  // namespace platform
