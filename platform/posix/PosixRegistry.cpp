#include "PosixRegistry.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

const char* const kLeftAlone = "; it is read as empty and left unchanged";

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

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Where a file really lies: a root file may be a link into another folder, which a write must
// update in place of the link.
std::string RealTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
        if (n <= 0 || std::size_t(n) >= buf.size()) return path;
        std::string target(buf.data(), std::size_t(n));
        path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;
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

// Held across a write's read, change and replace, so that two programs writing at once each see
// the other's values. It lies beside the file that is really replaced, so that two registry
// folders whose files link to one file share it.
class WriteLock {
public:
    explicit WriteLock(const std::string& folder)
    {
        const std::string file = folder + "/registry.lock";
        fd_ = OpenQuietly(file, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
        // A lock file another user of a shared folder made may not be writable by this one;
        // flock needs no write access, so it is locked through a read-only open.
        if (fd_ < 0 && errno == EACCES) {
            fd_ = OpenQuietly(file, O_RDONLY | O_NOFOLLOW);
            // No lock to share, and none may be made: the folder is what refuses the write.
            if (fd_ < 0 && errno == ENOENT) errno = EACCES;
        }
        if (fd_ < 0) {
            struct stat st{};
            // O_NOFOLLOW refuses a link with the error of a loop, which would mislead.
            error_ = errno == ELOOP && lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? "it is a symbolic link" : std::strerror(errno);
            return;
        }
        struct stat st{};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            error_ = "it is not a regular file";
            Release();
            return;
        }
        // Another writer holds it for as long as a write takes; one that holds it longer is
        // stuck, and the menu does not wait for it with it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PosixRegistry::kLockWaitMilliseconds);
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                error_ = errno == EWOULDBLOCK ? "another program holds it" : std::strerror(errno);
                Release();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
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
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// 0, or the error of making the folder's new entry last.
int SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = fsync(fd) == 0 ? 0 : errno;
    close(fd);
    return rc;
}

bool IsOurTemporary(const std::string& name, const std::string& base)
{
    // This store's own new files: base.tmp- and 24 hex digits. An earlier version of the store
    // named them base.new.<pid>; a machine upgraded after one was killed still has them, and
    // nothing else clears them. That writer held no lock on its file, so only one whose process
    // is gone is provably a leftover; any other name (a player's own base.new.bak) is not ours.
    const std::string ours = base + ".tmp-", older = base + ".new.";
    if (name.size() > older.size() && name.size() <= older.size() + 9 && name.compare(0, older.size(), older) == 0) {
        pid_t pid = 0;
        for (std::size_t i = older.size(); i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
            pid = pid * 10 + (name[i] - '0');
        }
        return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
    }
    if (name.size() != ours.size() + 24 || name.compare(0, ours.size(), ours) != 0) return false;
    for (std::size_t i = ours.size(); i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// New files of writers that were killed before their replace. A writer holds a lock on its new
// file until it is in place, so one that can be locked now is provably dead; only this user's
// regular files of this store's own names are touched.
void RemoveLeftovers(const std::string& folder, const std::string& base)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsOurTemporary(name, base)) continue;
        const int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) continue;
        struct stat st{};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(dir), name.c_str(), 0);
        close(fd);
    }
    closedir(dir);
}

// Reads a whole file that was opened, up to the store's limit; false with errno set, or with
// tooLarge set when it goes on past the limit (a device, or a file that grows as it is read).
bool ReadWhole(int fd, std::string& bytes, bool& tooLarge)
{
    tooLarge = false;
    bytes.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (off_t(bytes.size()) + n > PosixRegistry::kMaxFileSize) {
            tooLarge = true;
            return false;
        }
        bytes.append(buf, std::size_t(n));
    }
}

// Gives a write's new file the old file's owner and mode (or what the umask leaves, for a first
// file) and its bytes, on disk; 0 or the error (EFBIG past the file-size limit), with the step
// that failed when it is not the writing itself.
int FillNewFile(int fd, const struct stat* old, const std::string& bytes, std::string& step)
{
    if (old != nullptr) {
        // Another user's file that this one may write still may not be given away as its own.
        step = "its owner cannot be kept: ";
        if ((old->st_uid != geteuid() || old->st_gid != getegid()) && fchown(fd, old->st_uid, old->st_gid) != 0) return errno;
        step = "its mode cannot be kept: ";
        if (fchmod(fd, old->st_mode & 07777) != 0) return errno;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0) return errno;
    }
    step.clear();
    if (!WriteAll(fd, bytes) || fsync(fd) != 0) return errno;
    return 0;
}

// Hands a key scanner whole lines of text that arrives in pieces (the windows of a file): a
// line across a piece's edge waits until its end has come.
class LineFeeder {
public:
    explicit LineFeeder(KeyScanner& scanner) : scanner_(scanner) {}
    void Add(const char* text, std::size_t length)
    {
        const char* const end = text + length;
        const char* lastEnd = static_cast<const char*>(memrchr(text, '\n', length));
        if (lastEnd == nullptr) {
            carry_.append(text, end);
            return;
        }
        if (!carry_.empty()) {
            const char* firstEnd = static_cast<const char*>(std::memchr(text, '\n', length));
            carry_.append(text, firstEnd + 1);
            Flush();
            text = firstEnd + 1;
        }
        if (lastEnd + 1 > text) {
            scanner_.Feed(text, std::size_t(lastEnd + 1 - text), offset_);
            offset_ += std::size_t(lastEnd + 1 - text);
        }
        carry_.assign(lastEnd + 1, end);
    }
    void Finish()
    {
        if (!carry_.empty()) Flush();
    }

private:
    void Flush()
    {
        scanner_.Feed(carry_.data(), carry_.size(), offset_);
        offset_ += carry_.size();
        carry_.clear();
    }
    KeyScanner& scanner_;
    std::string carry_;
    std::size_t offset_ = 0;  // of the text, where the carried line begins
};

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
    // A relative XDG_DATA_HOME is invalid and ignored, as the base directory rules say: taken
    // from the current directory it would put the player's registry on the disc.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return std::string(data) + "/orvane-menu/registry";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) home = found->pw_dir;
    }
    if (home.empty()) return {};  // no folder of the user's own: none at all, never a shared one
    return Absolute(home + "/.local/share/orvane-menu/registry");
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

bool PosixRegistry::Unreadable(HKEY root, const std::string& file, const std::string& reason)
{
    Report("the registry file " + file + " cannot be read (" + reason + ")" + kLeftAlone);
    Root(root).clear();
    cache_.erase(root);
    return false;
}

bool PosixRegistry::Parsed(HKEY root, const std::string& file, const std::string& text, const std::vector<int>* lines, bool whole)
{
    RegRoot parsed;
    std::string error;
    RegFileForm form = forms_.count(root) ? forms_[root] : RegFileForm{};
    if (!ParseRegFile(text, RootName(root), parsed, error, &form.regedit4, lines)) {
        Report("the registry file " + file + " is damaged" + (error.compare(0, 5, "line ") == 0 ? " at " : ": ") + error +
               kLeftAlone);
        Root(root).clear();
        return false;
    }
    Root(root) = std::move(parsed);
    if (whole) forms_[root] = form;
    return true;
}

bool PosixRegistry::ScanKey(int fd, std::size_t size, KeyScanner& scanner)
{
    // Read in windows with pread into one buffer: never held at once, and a file that another
    // program shortens meanwhile is a short read here, not a fault of a mapping. A UTF-16
    // window is decoded before it is scanned.
    constexpr std::size_t kWindow = std::size_t(2) << 20;
    std::vector<char> window(std::min(kWindow, size));
    std::string decoded;
    Utf16Decoder decoder;
    LineFeeder lines(scanner);
    bool utf16 = false;
    for (std::size_t at = 0; at < size;) {
        const ssize_t n = pread(fd, window.data(), std::min(kWindow, size - at), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // an error, or the file was cut short under the read
        std::size_t skip = 0;
        if (at == 0) {
            if (n >= 2 && std::memcmp(window.data(), "\xFE\xFF", 2) == 0) return false;  // big-endian: the whole read names it
            // The encoding's mark goes, as DecodeRegFile drops it: the scanner sees the same
            // text as the whole read, any further mark included.
            skip = EncodingMarkLength(window.data(), std::size_t(n));
            utf16 = skip == 2;
        }
        at += std::size_t(n);
        if (!utf16) {
            lines.Add(window.data() + skip, std::size_t(n) - skip);
            continue;
        }
        decoded.clear();
        if (!decoder.Feed(window.data() + skip, std::size_t(n) - skip, decoded)) return false;
        lines.Add(decoded.data(), decoded.size());
    }
    if (utf16 && !decoder.Finish()) return false;
    lines.Finish();
    return true;
}

std::vector<int> PosixRegistry::LinesOf(int fd, std::size_t size, const KeyScanner& scanner)
{
    // Only for damage: worth a second pass, to name the line of the file. The file that was
    // scanned, not whatever has its name by now.
    std::string bytes(size, '\0'), text, error;
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = pread(fd, &bytes[got], size - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    bytes.resize(got);
    // The scanner's offsets are of the decoded text, without the encoding's mark: only UTF-16
    // needs decoding for that; UTF-8 is counted in place, past its mark.
    const std::size_t mark = EncodingMarkLength(bytes.data(), bytes.size());
    RegFileForm form;
    if (mark == 2 && DecodeRegFile(bytes, text, form, error)) bytes = std::move(text);
    const std::size_t skip = mark == 3 ? 3 : 0;
    return LineNumbersAt(bytes.data() + skip, bytes.size() - skip, scanner.LineOffsets());
}

bool PosixRegistry::LoadKey(HKEY root, const std::string& subKey)
{
    const std::string file = FileOf(root);
    const Descriptor fd(OpenQuietly(file, O_RDONLY));
    if (fd < 0) return Load(root);  // missing or unreadable: said there
    struct stat st{};
    if (Status(fd, st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) return Load(root);  // reports it
    const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const std::string key = KeyPath(subKey);
    const auto cached = cache_.find(root);
    if (cached != cache_.end() && cached->second.settled && cached->second.stamp == stamp &&
        (cached->second.key.empty() || cached->second.key == key))
        return cached->second.ok;
    KeyScanner scanner(RootName(root), key);
    const bool scanned = ScanKey(fd, std::size_t(st.st_size), scanner);
    if (!scanned) return Load(root);  // changed under the read, or broken UTF-16: read whole, which reports it
    RegRoot parsed;
    std::string error;
    bool ok = ParseRegFile(scanner.Text(), RootName(root), parsed, error);
    if (ok) Root(root) = std::move(parsed);
    else {
        const std::vector<int> lines = LinesOf(fd, std::size_t(st.st_size), scanner);
        ok = Parsed(root, file, scanner.Text(), &lines, false);
    }
    cache_[root] = Cached{stamp, key, Settled(st), ok};
    return ok;
}

bool PosixRegistry::Load(HKEY root)
{
    cache_.erase(root);
    const std::string file = FileOf(root);
    Descriptor fd(OpenQuietly(file, O_RDONLY));
    if (fd < 0) {
        if (errno != ENOENT) return Unreadable(root, file, std::strerror(errno));
        Root(root).clear();  // no file: a root without keys
        forms_.erase(root);
        return true;
    }
    struct stat st{};
    std::string bytes;
    bool tooLarge = false;
    std::string reason;
    if (Status(fd, st) != 0) reason = std::strerror(errno);
    else if (S_ISDIR(st.st_mode)) reason = std::strerror(EISDIR);
    else if (!S_ISREG(st.st_mode)) reason = "it is not a regular file";
    else if (st.st_size > kMaxFileSize || !ReadWhole(fd, bytes, tooLarge))
        reason = tooLarge || st.st_size > kMaxFileSize ? "it is larger than a registry file can be" : std::strerror(errno);
    if (!reason.empty()) return Unreadable(root, file, reason);
    std::string text, error;
    RegFileForm form;
    if (!DecodeRegFile(bytes, text, form, error)) {
        Report("the registry file " + file + " is damaged: " + error + kLeftAlone);
        Root(root).clear();
        return false;
    }
    forms_[root] = form;
    return Parsed(root, file, text, nullptr, true);
}

long PosixRegistry::OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key)
{
    if (RootName(root) == nullptr) return kErrorInvalidHandle;
    if (folder_.empty()) {
        Report("there is no registry folder: HOME is not set and this user has no home in the password database (set "
               "ORVANE_REGISTRY_DIR to a folder of the user's own)");
        return kErrorAccessDenied;
    }
    // Reading needs only the key; writing rewrites the file, so it reads it whole.
    bool ok = false;
    try {
        ok = (access & kKeySetValue) == 0 ? LoadKey(root, subKey) : Load(root);
    } catch (const std::bad_alloc&) {
        // A file within the size limit can still be more than a memory limit (ulimit -v) leaves.
        ok = Unreadable(root, FileOf(root), "there is not enough memory to read it");
    }
    if (!ok) return kErrorRegistryCorrupt;
    return MemoryRegistry::OpenKey(root, subKey, access, key);
}

long PosixRegistry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t size)
{
    const HKEY root = RootOf(key);
    if (root == 0) return kErrorInvalidHandle;
    try {
        return Write(root, key, name, type, data, size);
    } catch (const std::bad_alloc&) {
        // Whatever the write had changed in memory is not on disk: read again at the next open.
        writing_.clear();
        Root(root).clear();
        cache_.erase(root);
        Report("the registry file " + FileOf(root) + " cannot be written (there is not enough memory to read and write it)");
        return kErrorAccessDenied;
    }
}

long PosixRegistry::Write(HKEY root, HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                          std::uint32_t size)
{
    MakeFolders(folder_);
    const std::string file = RealTarget(FileOf(root));
    WriteLock lock(FolderOf(file));
    if (!lock.Held()) {
        Report("the registry file " + file + " cannot be written: its lock " + FolderOf(file) + "/registry.lock cannot be had (" +
               lock.Error() + ")");
        return kErrorAccessDenied;
    }
    // Write over what the file holds now, never over an older copy or a damaged file.
    if (!Load(root)) return kErrorRegistryCorrupt;
    writing_ = file;
    const long rc = MemoryRegistry::SetValue(key, name, type, data, size);
    writing_.clear();
    return rc;
}

long PosixRegistry::Persist(HKEY root)
{
    const std::string file = writing_.empty() ? RealTarget(FileOf(root)) : writing_;
    const std::string folder = FolderOf(file), base = file.substr(folder.size() + 1);
    auto failed = [&](const std::string& reason) {
        Report("the registry file " + file + " cannot be written (" + reason + ")");
        return kErrorAccessDenied;
    };
    const RegFileForm form = forms_.count(root) ? forms_[root] : RegFileForm{};
    std::string bytes;
    if (!EncodeRegFile(FormatRegFile(Root(root), RootName(root), form.regedit4), form, bytes)) {
        Report("the registry file " + file + " cannot be written (a value is not UTF-8 text, which a UTF-16 file must hold)");
        return kErrorBadFormat;
    }

    struct stat old{};
    const bool existed = stat(file.c_str(), &old) == 0;
    // A file its owner made read-only, or one this user may not write, is not replaced behind
    // its back (the rename would need only the folder's permission).
    if (existed && ((old.st_mode & S_IWUSR) == 0 || faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0))
        return failed("it is read-only");
    const std::string name = TemporaryName(base);
    if (name.empty()) return failed("no random name for the new file");
    const std::string temp = folder + "/" + name;
    // A name nobody can guess, made new here: never a file or link that someone planted.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return failed(std::strerror(errno));
    // Held until the new file is in place: a leftover that can be locked is one whose writer died.
    flock(fd, LOCK_EX | LOCK_NB);
    std::string step;
    int error = FillNewFile(fd, existed ? &old : nullptr, bytes, step);
    if (error == 0) BeforeReplace();
    if (error == 0 && rename(temp.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        close(fd);
        return failed(step + std::strerror(error));
    }
    close(fd);
    cache_.erase(root);
    RemoveLeftovers(folder, base);
    // The new file is in place; only a crash of the machine could still lose it.
    if (const int synced = SyncFolder(folder); synced != 0) return failed("its folder cannot be synced: " + std::string(std::strerror(synced)));
    return kErrorSuccess;
}

std::string PosixRegistry::TemporaryName(const std::string& base)
{
    const std::string random = RandomName();
    return random.empty() ? std::string() : base + ".tmp-" + random;
}

}  // namespace platform
