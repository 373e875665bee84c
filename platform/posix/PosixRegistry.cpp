#include "PosixRegistry.h"
#include "Trust.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <attr/libattr.h>
#include <time.h>
#include <unistd.h>

namespace platform {

namespace {

const char* const kLeftAlone = "; it is read as empty and left unchanged";
// Set on a write's new file until it is complete: a leftover that carries it is the store's own.
const char* const kUnfinished = "user.orvane-menu.unfinished";
const char* const kAcl = "system.posix_acl_access";

const char* RootName(HKEY root)
{
    return root == kHkeyLocalMachine ? "HKEY_LOCAL_MACHINE" : root == kHkeyCurrentUser ? "HKEY_CURRENT_USER" : nullptr;
}

std::string Absolute(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return path;
    std::string absolute = std::string(cwd) + (cwd[1] == '\0' ? "" : "/") + path;
    std::free(cwd);
    return absolute;
}

void MakeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
    }
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Why a registry file (really at real) is not used, and what to change.
std::string Refusal(const std::string& file, const std::string& real, const Walk& walk)
{
    if (walk.why == Walk::Why::Error) return "the registry file " + file + " cannot be read (" + walk.blame + ": " + walk.error + ")" + kLeftAlone;
    const bool self = walk.blame == file || walk.blame == real;
    const std::string what = walk.why == Walk::Why::Link ? (self ? "it is a symbolic link" : "the symbolic link " + walk.blame + " on its way is one") + std::string(" that another user made")
                                                        : "another user can change " + (self ? std::string("it") : "the folder " + walk.blame);
    return "the registry file " + file + " is not used: " + what + ", and another user could plant the game's folder there (" +
           Remedy(walk, "the registry") + ")";
}

// A file descriptor closed when it goes out of scope, also when a read runs out of memory.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0) close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    operator int() const { return fd_; }

private:
    int fd_;
};

// Opens a file without blocking (a FIFO would stop the menu for ever) and without making it a
// controlling terminal; -1 with errno set when it cannot be opened.
int OpenQuietly(const std::string& path, int flags, mode_t mode = 0)
{
    return open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode);
}

void Woken(int) {}

// Waits for an exclusive flock until the deadline, blocked in the kernel, so that a writer who
// lets go of it even for a moment lets this one in (polling would miss every such moment). A
// timer of this thread's own interrupts the wait; SIGALRM has a handler only meanwhile.
int LockWithin(int fd, int milliseconds)
{
    struct sigaction woken{}, saved{};
    woken.sa_handler = Woken;  // no SA_RESTART: the wait ends with EINTR
    sigemptyset(&woken.sa_mask);
    sigaction(SIGALRM, &woken, &saved);
    sigset_t alarm, mask;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, &mask);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGALRM;
    event._sigev_un._tid = gettid();
    timer_t timer{};
    int error = 0;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        error = errno;
    } else {
        itimerspec when{};
        when.it_value = {milliseconds / 1000, long(milliseconds % 1000) * 1000000};
        when.it_interval = {0, 10000000};  // again, should the first come before the wait began
        // Without a timer the wait below would have no end: the lock is then not waited for.
        const bool armed = timer_settime(timer, 0, &when, nullptr) == 0;
        if (!armed) error = errno;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (armed && flock(fd, LOCK_EX) != 0) {
            error = errno;
            if (error != EINTR) break;
            if (std::chrono::steady_clock::now() >= deadline) {
                error = EWOULDBLOCK;
                break;
            }
            error = 0;
        }
        timer_delete(timer);
    }
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    sigaction(SIGALRM, &saved, nullptr);
    return error;
}

// Held across a write's read and replace, so that two programs writing at once each see the
// other's values. It lies beside the file that is really replaced, so that two registry folders
// whose files link to one file share it, in a folder no other user can change; it is the user's
// own, and after the wait its name must still lead to the file locked, or a writer that removed
// or replaced it meanwhile would hold another lock at the same time.
class WriteLock {
public:
    explicit WriteLock(const std::string& folder)
    {
        const std::string file = (folder == "/" ? "" : folder) + "/registry.lock";
        // Readable by the user alone: anyone who can open it can hold it.
        fd_ = OpenQuietly(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
        struct stat st{}, named{};
        if (fd_ < 0) {
            // O_NOFOLLOW refuses a link with the error of a loop, which would mislead.
            error_ = errno == ELOOP && lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "it is a symbolic link" : std::strerror(errno);
            return;
        }
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = "it is not a regular file";
        } else if (st.st_uid != geteuid()) {
            error_ = "it is another user's: remove it";
        } else {
            if ((st.st_mode & 077) != 0) fchmod(fd_, 0600);  // made by an earlier version
            // Another writer holds it for as long as a write takes; one that holds it longer is
            // stuck, and the menu does not wait for it with it.
            if (const int error = LockWithin(fd_, PosixRegistry::kLockWaitMilliseconds); error != 0)
                error_ = error == EWOULDBLOCK ? "another program holds it" : std::strerror(error);
            else if (lstat(file.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino)
                error_ = "it was removed or replaced while it was waited for";
        }
        if (!error_.empty()) Release();
    }
    ~WriteLock() { Release(); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return fd_ >= 0; }
    const std::string& Error() const { return error_; }

private:
    void Release()
    {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
        fd_ = -1;
    }
    int fd_ = -1;
    std::string error_;
};

// A write's new file, removed unless it was put in place.
class NewFile {
public:
    NewFile(std::string path) : path_(std::move(path))
    {
        // A name nobody can guess, made new here: never a file or link that someone planted.
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // Held until the new file is in place: a leftover that can be locked is one whose writer died.
        flock(fd_, LOCK_EX | LOCK_NB);
        fsetxattr(fd_, kUnfinished, "", 0, 0);  // where extended attributes are not kept, leftovers stay
    }
    ~NewFile()
    {
        if (fd_ >= 0 && !placed_) unlink(path_.c_str());
        if (fd_ >= 0) close(fd_);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;
    int Fd() const { return fd_; }
    void Placed() { placed_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool placed_ = false;
};

std::string RandomName()
{
    unsigned char bytes[12];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return {};
    std::string out;
    for (unsigned char b : bytes) {
        out += "0123456789abcdef"[b >> 4];
        out += "0123456789abcdef"[b & 15];
    }
    return out;
}

bool WriteAll(int fd, const std::string& data)
{
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// New files of writers that were killed before their replace: this user's regular files of this
// store's own names that still carry the mark of an unfinished file, and that no writer holds
// (a writer holds a lock on its new file until it is in place). A player's file of such a name
// carries no mark and stays.
void RemoveLeftovers(const std::string& folder, const std::string& base)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string ours = base + ".tmp-";
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() != ours.size() + 24 || name.compare(0, ours.size(), ours) != 0) continue;
        if (!std::all_of(name.begin() + long(ours.size()), name.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
            continue;
        const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && fgetxattr(fd, kUnfinished, nullptr, 0) >= 0 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(dir), name.c_str(), 0);
        close(fd);
    }
    closedir(dir);
}

// Every extended attribute, the ACL among them (which libattr leaves to a check of its own).
int CopiedAttribute(const char* name, struct error_context* context)
{
    return std::strcmp(name, kAcl) == 0 || attr_copy_check_permissions(name, context);
}

// Gives a write's new file exactly the old file's owner, group, mode, ACL and extended attributes
// (what a setgid folder or a folder's default ACL gave it goes), or 0644 less the umask for a
// first file; 0 or the error, with the step that failed.
int KeepAttributes(int to, int from, const struct stat* old, std::string& step)
{
    if (old == nullptr) {
        // Writable by the player alone whatever the umask (002 makes files group-writable): the
        // store uses no file that others can write.
        const mode_t mask = umask(0);
        umask(mask);
        return fchmod(to, 0644 & ~mask) == 0 ? 0 : errno;
    }
    struct stat made{};
    if (fstat(to, &made) != 0) return errno;
    if ((made.st_uid != old->st_uid || made.st_gid != old->st_gid) && fchown(to, old->st_uid, old->st_gid) != 0) {
        const int error = errno;
        // Another user's file that this one may write still may not be given away as its own.
        if (old->st_uid != geteuid()) {
            step = "its owner cannot be kept: ";
        } else {
            const group* g = getgrgid(old->st_gid);
            step = "its group " + (g ? std::string(g->gr_name) : std::to_string(old->st_gid)) + " cannot be kept, as this user is not in it: ";
        }
        return error;
    }
    step = "its extended attributes cannot be kept: ";
    if (attr_copy_fd(nullptr, from, nullptr, to, CopiedAttribute, nullptr) != 0 && errno != ENOTSUP) return errno;
    if (fgetxattr(from, kAcl, nullptr, 0) < 0 && errno == ENODATA && fremovexattr(to, kAcl) != 0 && errno != ENODATA && errno != ENOTSUP)
        return errno;
    struct stat now{};
    step = "its mode cannot be kept: ";
    if (fchmod(to, old->st_mode & 07777) != 0 || fstat(to, &now) != 0) return errno;
    if ((now.st_mode & 07777) != (old->st_mode & 07777)) return EPERM;
    step.clear();
    return 0;
}

// Copies length bytes of a file from offset at to the end of another, in the kernel where it can:
// 0, the error, or -1 when the file ends before (it was cut short meanwhile).
int CopyRange(int from, std::size_t at, std::size_t length, int to)
{
    std::vector<char> buf;
    while (length > 0) {
        loff_t in = loff_t(at);
        ssize_t n = buf.empty() ? copy_file_range(from, &in, to, nullptr, length, 0) : -1;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (buf.empty() && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))) buf.resize(std::size_t(128) << 10);
        if (n < 0 && !buf.empty()) {  // a file system that copies no range: through a buffer
            n = pread(from, buf.data(), std::min(buf.size(), length), off_t(at));
            if (n < 0 && errno == EINTR) continue;
            if (n > 0 && !WriteAll(to, std::string(buf.data(), std::size_t(n)))) return errno;
        }
        if (n < 0) return errno;
        if (n == 0) return -1;
        at += std::size_t(n);
        length -= std::size_t(n);
    }
    return 0;
}

enum class Read { Whole, Changed, Damaged, Failed };

// Streams an opened file's text through feed, in windows read with pread into one buffer: never
// held at once, and a file that another program shortens meanwhile is a short read here, not a
// fault of a mapping. why: the decoder's or the feed's damage, or the error. The buffer is the
// caller's, kept from read to read: a new one of this size is new pages, each a fault to touch.
Read StreamText(int fd, std::size_t size, RegTextDecoder& decoder, const std::function<bool(std::string_view)>& feed,
                std::vector<char>& window)
{
    // Small: every page of a new buffer costs a fault when first touched, and the reader finds the
    // window again in a core's own cache. More pread calls cost less than either.
    constexpr std::size_t kWindow = std::size_t(64) << 10;
    if (window.size() < std::min(kWindow, size)) window.resize(std::min(kWindow, size));
    std::string_view text;
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = pread(fd, window.data(), std::min(window.size(), size - at), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::Failed;
        if (n == 0) return Read::Changed;  // cut short under the read
        at += std::size_t(n);
        if (!decoder.Feed(window.data(), std::size_t(n), text) || !feed(text)) return Read::Damaged;
    }
    return decoder.Finish(text) && feed(text) ? Read::Whole : Read::Damaged;
}

// The line of a text offset in an opened file, read again: a read passes over other keys' lines
// uncounted, and damage after them is named by its line.
std::function<int(std::size_t)> LinesIn(int fd, std::size_t size)
{
    return [fd, size](std::size_t offset) {
        RegTextDecoder decoder;
        std::size_t at = 0;
        int line = 1;
        std::vector<char> window;  // not the read's own, which is still being read
        StreamText(fd, size, decoder, [&](std::string_view text) {
            const std::size_t n = std::min(text.size(), offset - at);
            line += int(CountLineFeeds(text.data(), text.data() + n));
            return (at += n) < offset;
        }, window);
        return line;
    };
}

}  // namespace

PosixRegistry::PosixRegistry(std::string folder) : folder_(Absolute(folder))
{
    // A write past the file-size limit (ulimit -f) fails with EFBIG, reported as the write's
    // failure, instead of killing the menu. Started programs get the signal at its default.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string PosixRegistry::DefaultFolder()
{
    if (const char* dir = std::getenv("ORVANE_REGISTRY_DIR"); dir && *dir) return Absolute(dir);
    // A relative XDG_DATA_HOME or HOME is invalid and ignored: taken from the current directory
    // it would put the player's registry on the disc.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/orvane-menu/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h == '/') {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty()) return {};  // no folder of the user's own: none at all, never a shared one
    return home + "/.local/share/orvane-menu/registry";
}

std::string PosixRegistry::FileOf(HKEY root) const
{
    return folder_ + "/" + RootName(root) + ".reg";
}

void PosixRegistry::Report(const std::string& message)
{
    if (reported_.insert(message).second) std::fprintf(stderr, "orvane-menu: %s\n", message.c_str());
}

int PosixRegistry::Status(int fd, struct stat& st) { return fstat(fd, &st); }

int PosixRegistry::SyncFile(int fd) { return fsync(fd) == 0 ? 0 : errno; }

int PosixRegistry::SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return rc;
}

timespec PosixRegistry::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool PosixRegistry::Stamp::operator==(const Stamp& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

// Whether a file whose times are these can still be rewritten with the same times: file systems
// keep times at a coarse tick, so a file changed in the last second is not trusted to stay told
// apart from its next version by them.
bool PosixRegistry::Settled(const struct stat& st)
{
    const timespec now = Now();
    return now.tv_sec - st.st_ctim.tv_sec > 1 && now.tv_sec - st.st_mtim.tv_sec > 1;
}

void PosixRegistry::Forget(HKEY root)
{
    Root(root).clear();
    cache_.erase(root);
}

bool PosixRegistry::Unreadable(HKEY root, const std::string& reason)
{
    Report("the registry file " + FileOf(root) + " cannot be read (" + reason + ")" + kLeftAlone);
    Forget(root);
    return false;
}

bool PosixRegistry::Damaged(HKEY root, const std::string& error)
{
    Report("the registry file " + FileOf(root) + " is damaged" + (error.compare(0, 5, "line ") == 0 ? " at " : ": ") + error + kLeftAlone);
    Forget(root);
    return false;
}

long PosixRegistry::CannotWrite(const std::string& file, const std::string& reason, long error)
{
    Report("the registry file " + file + " cannot be written (" + reason + ")");
    return error;
}

// What a lookup and a write check of an opened file alike; false when it is not read (said).
bool PosixRegistry::CheckOpened(HKEY root, int fd, const std::string& real, struct stat& st, bool& used)
{
    std::string reason;
    if (Status(fd, st) != 0) reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) reason = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) reason = "it is not a regular file";
    else if (st.st_size > kMaxFileSize) reason = "it is larger than a registry file can be";
    if (!reason.empty()) return used = true, Unreadable(root, reason);
    Walk walk;
    used = Trusted(fd, st, real, walk);
    if (!used) Report(Refusal(FileOf(root), real, walk)), Forget(root);
    return used;
}

// The folder, and the root's file in it, resolved one name at a time with every folder, link and
// file on the way checked (Trust.h): what is read there decides what Play starts.
bool PosixRegistry::Locate(HKEY root, bool forWrite, Place& place, std::string& refusal)
{
    const std::string name = FileOf(root);
    place = Place{};
    Walk walk;
    if (!Resolve(folder_, false, walk)) {
        refusal = Refusal(name, "", walk);
        return false;
    }
    if (walk.missing) {
        place.missing = true;
        if (forWrite) refusal = "the registry file " + name + " cannot be written (its folder " + folder_ + " does not exist and cannot be made)";
        return !forWrite;
    }
    const std::string own = (walk.real == "/" ? "" : walk.real) + "/" + RootName(root) + ".reg";
    if (!Resolve(own, true, walk)) {
        refusal = Refusal(name, own, walk);
        return false;
    }
    place.file = walk.real;
    place.folder = FolderOf(walk.real);
    place.link = place.file != own;
    place.missing = walk.missing;
    if (place.missing && place.link && forWrite) {
        refusal = "the registry file " + name + " cannot be written (it is a symbolic link to a file that does not exist, and a "
                  "write never creates a file through a link: create the file it names, or remove the link)";
        return false;
    }
    return true;
}

bool PosixRegistry::LocateForLookup(HKEY root, Place& place, std::string& refusal)
{
    const auto last = located_.find(root);
    struct stat name{};
    if (last != located_.end() && (!last->second.place.link || (lstat(FileOf(root).c_str(), &name) == 0 && S_ISLNK(name.st_mode) &&
                                                                  name.st_ino == last->second.name.st_ino &&
                                                                  name.st_ctim.tv_sec == last->second.name.st_ctim.tv_sec &&
                                                                  name.st_ctim.tv_nsec == last->second.name.st_ctim.tv_nsec))) {
        place = last->second.place;
        return true;
    }
    located_.erase(root);
    if (!Locate(root, false, place, refusal)) return false;
    if (!place.missing && (!place.link || lstat(FileOf(root).c_str(), &name) == 0)) located_[root] = Located{name, place};
    return true;
}

bool PosixRegistry::LoadKey(HKEY root, const std::string& subKey)
{
    Place place;
    std::string refusal;
    const bool fromLast = located_.count(root) != 0;
    if (!LocateForLookup(root, place, refusal)) {
        Forget(root);
        Report(refusal);
        return refusal.find(kLeftAlone) == std::string::npos;  // a file not used is no file; one that cannot be read is damage
    }
    for (int attempt = 0;; ++attempt) {
        const Descriptor fd(place.missing ? -1 : OpenQuietly(place.file, O_RDONLY | O_NOFOLLOW));
        // What was found last time has gone, or is a link now: look again, once.
        if (fd < 0 && fromLast && (errno == ENOENT || errno == ELOOP) && located_.erase(root) != 0) return LoadKey(root, subKey);
        if (fd < 0) {
            if (!place.missing && errno != ENOENT) return Unreadable(root, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
            Forget(root);  // no file: a root without keys
            return true;
        }
        struct stat st{};
        if (bool used = true; !CheckOpened(root, fd, place.file, st, used)) return !used;  // a file not used is no file
        const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        const std::string key = KeyPath(subKey);
        const auto cached = cache_.find(root);
        if (cached != cache_.end() && cached->second.settled && cached->second.stamp == stamp &&
            (cached->second.key.empty() || cached->second.key == key))
            return cached->second.ok;
        RegTextDecoder decoder;
        RegLoader loader(RootName(root), &key);
        loader.CountLinesWith(LinesIn(fd, std::size_t(st.st_size)));
        const Read read = StreamText(fd, std::size_t(st.st_size), decoder, [&](std::string_view text) { return loader.Feed(text.data(), text.size()); }, window_);
        if (read == Read::Changed && attempt < 3) continue;  // shortened under the read: read again
        if (read == Read::Failed) return Unreadable(root, std::strerror(errno));
        if (read == Read::Changed) return Unreadable(root, "it keeps changing while it is read");
        const bool ok = (read == Read::Whole && loader.Finish()) || Damaged(root, decoder.Error().empty() ? loader.Error() : decoder.Error());
        if (ok) Root(root) = std::move(loader.Root());
        cache_[root] = Cached{stamp, key, Settled(st), ok};
        return ok;
    }
}

long PosixRegistry::OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key)
{
    if (RootName(root) == nullptr) return kErrorInvalidHandle;
    if (folder_.empty()) {
        Report("there is no registry folder: HOME is not set and this user has no home in the password database (set "
               "ORVANE_REGISTRY_DIR to a folder of the user's own)");
        return kErrorAccessDenied;
    }
    bool ok = false;
    try {
        ok = LoadKey(root, subKey);
    } catch (const std::bad_alloc&) {
        // A file within the size limit can still hold a line longer than a memory limit (ulimit -v) leaves.
        ok = Unreadable(root, "there is not enough memory to read it");
    }
    if (!ok) return kErrorRegistryCorrupt;
    const long rc = MemoryRegistry::OpenKey(root, subKey, access, key);
    if (rc == kErrorSuccess && (access & kKeySetValue) != 0) paths_[*key] = subKey;
    return rc;
}

long PosixRegistry::CloseKey(HKEY key)
{
    paths_.erase(key);
    return MemoryRegistry::CloseKey(key);
}

long PosixRegistry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data, std::uint32_t size)
{
    const HKEY root = RootOf(key);
    if (root == 0) return kErrorInvalidHandle;
    const auto path = paths_.find(key);
    pendingKey_ = path == paths_.end() ? std::string() : path->second;
    pending_ = RegValue{name, type, std::vector<std::uint8_t>(data, data + size)};
    try {
        return MemoryRegistry::SetValue(key, name, type, data, size);  // checks the access, then Persist
    } catch (const std::bad_alloc&) {
        // Whatever the write had changed in memory is not on disk: read again at the next open.
        Forget(root);
        return CannotWrite(FileOf(root), "there is not enough memory to read and write it");
    }
}

long PosixRegistry::Persist(HKEY root)
{
    MakeFolders(folder_);
    Place place;
    std::string refusal;
    if (!Locate(root, true, place, refusal)) {
        Report(refusal);
        return kErrorAccessDenied;
    }
    WriteLock lock(place.folder);
    if (!lock.Held()) {
        Report("the registry file " + place.file + " cannot be written: its lock " + place.folder + "/registry.lock cannot be had (" +
               lock.Error() + ")");
        return kErrorAccessDenied;
    }
    cache_.erase(root);
    return Write(root, place);
}

// Under the lock: the file is opened once, read through that descriptor twice (the survey, then
// the copy into the new file), and replaced only while its name still leads to it.
long PosixRegistry::Write(HKEY root, const Place& place)
{
    const std::string& file = place.file;
    auto failed = [&](const std::string& reason) { return CannotWrite(file, reason); };
    const Descriptor fd(OpenQuietly(file, O_RDONLY | O_NOFOLLOW));
    if (fd < 0 && errno != ENOENT) return Unreadable(root, errno == ELOOP ? "it is a symbolic link" : std::strerror(errno)), kErrorRegistryCorrupt;
    const bool existed = fd >= 0;
    struct stat old{};
    if (existed) {
        if (bool used = true; !CheckOpened(root, fd, file, old, used)) return used ? kErrorRegistryCorrupt : kErrorAccessDenied;
        if (old.st_nlink > 1)
            return failed("it has other names (hard links), which a new file in its place would part from it: make it a file of its own, "
                          "or a symbolic link");
        // A file its owner made read-only, or one this user may not write, is not replaced behind
        // its back (the rename would need only the folder's permission).
        if ((old.st_mode & S_IWUSR) == 0 || faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0) return failed("it is read-only");
    } else if (place.file != place.folder + "/" + RootName(root) + ".reg") {
        return failed("the file its link names is gone");
    }
    const std::size_t size = existed ? std::size_t(old.st_size) : 0;
    RegValueWriter writer(RootName(root), pendingKey_, pending_);
    writer.CountLinesWith(LinesIn(fd, size));
    RegTextDecoder survey;
    if (existed) {
        const Read read = StreamText(fd, size, survey, [&](std::string_view text) { return writer.Survey(text.data(), text.size()); }, window_);
        if (read == Read::Failed) return Unreadable(root, std::strerror(errno)), kErrorRegistryCorrupt;
        if (read == Read::Changed) return failed("it changed while it was read");
        if (read == Read::Damaged) return Damaged(root, survey.Error().empty() ? writer.Error() : survey.Error()), kErrorRegistryCorrupt;
    }
    if (!writer.FinishSurvey()) return Damaged(root, writer.Error()), kErrorRegistryCorrupt;
    if (!writer.Fits(survey.Utf16())) return CannotWrite(file, writer.Error(), kErrorBadFormat);

    const std::string base = file.substr(place.folder.size() + (place.folder == "/" ? 0 : 1));
    const std::string name = TemporaryName(base);
    if (name.empty()) return failed("no random name for the new file");
    NewFile made(place.folder + "/" + name);
    if (made.Fd() < 0) return failed(std::strerror(errno));
    std::string step;
    if (const int error = KeepAttributes(made.Fd(), fd, existed ? &old : nullptr, step); error != 0) return failed(step + std::strerror(error));
    // The copy: every byte between the edits goes over as it is (in the kernel where it can), the
    // edits' text in the file's own encoding. Only a UTF-16 file with other than ASCII before an
    // edit, where text and bytes part, is edited as its text streams through and encoded again
    // (its own text reads strictly, so it encodes back to the same bytes).
    const std::vector<RegEdit> edits = writer.Edits();
    const bool utf16 = survey.Utf16();
    int error = 0;
    auto encoded = [&](const std::string& text) {
        std::string bytes;
        if (utf16) AppendUtf16(text, bytes, false);  // the value's line, which fits
        return utf16 ? bytes : text;
    };
    // Both ends of every edit: the end of the text always has a byte offset, its start need not.
    if (std::all_of(edits.begin(), edits.end(), [&](const RegEdit& e) {
            return survey.ByteOf(e.at) != std::string::npos && survey.ByteOf(e.at + e.skip) != std::string::npos;
        })) {
        std::size_t at = 0;
        for (const RegEdit& edit : edits) {
            if (error == 0 && (error = CopyRange(fd, at, survey.ByteOf(edit.at) - at, made.Fd())) == 0 && !WriteAll(made.Fd(), encoded(edit.text)))
                error = errno;
            at = survey.ByteOf(edit.at + edit.skip);
        }
        if (error == 0) error = CopyRange(fd, at, size - at, made.Fd());
        if (error < 0) return failed("it changed while it was written");
        if (error != 0) return failed(std::strerror(error));
    } else {
        RegEditor editor(edits);
        RegTextDecoder copy;
        std::string text, bytes = survey.Mark();
        auto encode = [&](std::size_t atLeast) {
            AppendUtf16(text, bytes, false);
            text.clear();
            if (bytes.size() >= atLeast && !WriteAll(made.Fd(), bytes)) error = errno;
            if (bytes.size() >= atLeast) bytes.clear();
            return error == 0;
        };
        const Read read = StreamText(fd, size, copy, [&](std::string_view t) { return editor.Feed(t, text), encode(std::size_t(1) << 20); }, window_);
        if (error != 0) return failed(std::strerror(error));
        if (read != Read::Whole) return failed("it changed while it was written");
        editor.Finish(text);
        if (!encode(0)) return failed(std::strerror(error));
    }
    if (const int synced = SyncFile(made.Fd()); synced != 0) return failed(std::strerror(synced));
    // The name must still lead to the file that was read, unchanged since: otherwise the new file
    // would replace another file, or lose another program's change.
    struct stat now{}, named{};
    Place again;
    std::string refusal;
    if (!Locate(root, true, again, refusal) || again.file != file) return failed("its name now leads to another file");
    if (existed) {
        if (Status(fd, now) != 0 || lstat(file.c_str(), &named) != 0 || named.st_dev != old.st_dev || named.st_ino != old.st_ino)
            return failed("its name now leads to another file");
        if (!(Stamp{now.st_dev, now.st_ino, now.st_size, now.st_mtim, now.st_ctim} == Stamp{old.st_dev, old.st_ino, old.st_size, old.st_mtim, old.st_ctim}))
            return failed("another program changed it while it was written");
    } else if (lstat(file.c_str(), &named) == 0) {
        return failed("another program made it while it was written");
    }
    BeforeReplace();
    fremovexattr(made.Fd(), kUnfinished);
    if (rename((place.folder + "/" + name).c_str(), file.c_str()) != 0) return failed(std::strerror(errno));
    made.Placed();
    RemoveLeftovers(place.folder, base);
    // The new file is in place and is what the next read sees; only a crash of the machine could
    // still lose it, which is worth a word but is no failure of the write.
    if (const int synced = SyncFolder(place.folder); synced != 0)
        std::fprintf(stderr, "orvane-menu: the registry file %s was written, but its folder %s cannot be synced (%s): a crash of the "
                     "machine could still lose the change\n", file.c_str(), place.folder.c_str(), std::strerror(synced));
    return kErrorSuccess;
}

std::string PosixRegistry::TemporaryName(const std::string& base)
{
    const std::string random = RandomName();
    return random.empty() ? std::string() : base + ".tmp-" + random;
}

}  // namespace platform
