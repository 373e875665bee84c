#include "PosixRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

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

// Held across a write's read, change and replace, so that two programs writing at once each see
// the other's values.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        const std::string file = folder + "/registry.lock";
        fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) fd_ = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                close(fd_);
                fd_ = -1;
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0) close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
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

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// New files of writers that were killed before their replace; only called under the lock, while
// no other writer can have one in progress.
void RemoveLeftovers(const std::string& folder, const std::string& base)
{
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    const std::string ours = base + ".tmp-", older = base + ".new.";
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, ours.size(), ours) == 0 || name.compare(0, older.size(), older) == 0)
            unlinkat(dirfd(dir), name.c_str(), 0);
    }
    closedir(dir);
}

}  // namespace

PosixRegistry::PosixRegistry(std::string folder) : folder_(Absolute(folder)) {}

std::string PosixRegistry::DefaultFolder()
{
    if (const char* dir = std::getenv("ORVANE_REGISTRY_DIR"); dir && *dir) return Absolute(dir);
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return Absolute(std::string(data) + "/orvane-menu/registry");
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        std::vector<char> buf(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) home = found->pw_dir;
    }
    if (home.empty()) home = "/tmp";  // no home at all: a folder every system has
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

bool PosixRegistry::Stamp::operator==(const Stamp& o) const
{
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

namespace {

const char* const kLeftAlone = "; it is read as empty and left unchanged";

// Whether a file whose times are these can still be rewritten with the same times: file systems
// keep times at a coarse tick, so a file changed in the last second is not trusted to stay told
// apart from its next version by them.
bool Settled(const struct stat& st)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - st.st_ctim.tv_sec > 1 && now.tv_sec - st.st_mtim.tv_sec > 1;
}

}  // namespace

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

bool PosixRegistry::LoadKey(HKEY root, const std::string& subKey)
{
    const std::string file = FileOf(root);
    struct stat st{};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Load(root);  // missing or odd: said there
    const Stamp stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    const std::string key = KeyPath(subKey);
    const auto cached = cache_.find(root);
    if (cached != cache_.end() && cached->second.settled && cached->second.stamp == stamp &&
        (cached->second.key.empty() || cached->second.key == key))
        return cached->second.ok;

    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Load(root);
    struct stat opened{};
    fstat(fd, &opened);
    const Stamp now{opened.st_dev, opened.st_ino, opened.st_size, opened.st_mtim, opened.st_ctim};
    // Looked at in windows of the file mapped in turn: never held at once, never copied but the
    // key's lines, and a line that crosses a window's edge.
    constexpr std::size_t kWindow = std::size_t(2) << 20;
    const std::size_t size = std::size_t(opened.st_size);
    KeyScanner scanner(RootName(root), key);
    std::string buffer;  // a line across a window's edge; a UTF-16 file whole
    bool utf16 = false, failed = false;
    for (std::size_t at = 0; at < size && !failed; at += kWindow) {
        const std::size_t length = std::min(kWindow, size - at);
        void* map = mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, off_t(at));
        if (map == MAP_FAILED) {
            failed = true;
            break;
        }
        const char* window = static_cast<const char*>(map);
        if (at == 0) utf16 = length >= 2 && std::uint8_t(window[0]) == 0xFF && std::uint8_t(window[1]) == 0xFE;
        if (utf16) {
            buffer.append(window, length);  // the registry editor's own export: decoded whole, then cut
        } else {
            const char* firstEnd = static_cast<const char*>(std::memchr(window, '\n', length));
            if (firstEnd == nullptr) {
                buffer.append(window, length);
            } else {
                buffer.append(window, firstEnd + 1);
                scanner.Feed(buffer.data(), buffer.size(), at - (buffer.size() - std::size_t(firstEnd + 1 - window)));
                buffer.clear();
                const char* lastEnd = static_cast<const char*>(memrchr(window, '\n', length));
                scanner.Feed(firstEnd + 1, std::size_t(lastEnd - firstEnd), at + std::size_t(firstEnd + 1 - window));
                buffer.assign(lastEnd + 1, window + length);
            }
        }
        munmap(map, length);
    }
    if (!utf16 && !failed && !buffer.empty()) scanner.Feed(buffer.data(), buffer.size(), size - buffer.size());
    close(fd);
    if (failed) return Load(root);  // reports it
    bool ok;
    if (utf16) {
        std::string text, error;
        RegFileForm form;
        if (!DecodeRegFile(buffer, text, form, error)) return Load(root);  // reports it
        std::vector<int> lines;
        const std::string section = KeySection(text.data(), text.size(), RootName(root), key, lines);
        ok = Parsed(root, file, section, &lines, false);
    } else {
        RegRoot parsed;
        std::string error;
        ok = ParseRegFile(scanner.Text(), RootName(root), parsed, error);
        if (ok) {
            Root(root) = std::move(parsed);
        } else {
            // Damage: worth a second pass, to name the line of the file.
            std::string bytes;
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            const std::vector<int> lines = LineNumbersAt(bytes.data(), bytes.size(), scanner.LineOffsets());
            ok = Parsed(root, file, scanner.Text(), &lines, false);
        }
    }
    cache_[root] = Cached{now, key, Settled(opened), ok};
    return ok;
}

bool PosixRegistry::Load(HKEY root)
{
    cache_.erase(root);
    const std::string file = FileOf(root);
    auto unreadable = [&](int error) {
        Report("the registry file " + file + " cannot be read (" + std::strerror(error) + ")" + kLeftAlone);
        Root(root).clear();
        return false;
    };
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) return unreadable(errno);
        Root(root).clear();  // no file: a root without keys
        forms_.erase(root);
        return true;
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            return unreadable(error);
        }
        if (n == 0) break;
        bytes.append(buf, std::size_t(n));
    }
    close(fd);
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
    // Reading needs only the key; writing rewrites the file, so it reads it whole.
    const bool ok = (access & kKeySetValue) == 0 ? LoadKey(root, subKey) : Load(root);
    if (!ok) return kErrorRegistryCorrupt;
    return MemoryRegistry::OpenKey(root, subKey, access, key);
}

long PosixRegistry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t size)
{
    const HKEY root = RootOf(key);
    if (root == 0) return kErrorInvalidHandle;
    MakeFolders(folder_);
    FolderLock lock(folder_);
    if (!lock.Held()) return kErrorAccessDenied;
    // Write over what the file holds now, never over an older copy or a damaged file.
    if (!Load(root)) return kErrorRegistryCorrupt;
    return MemoryRegistry::SetValue(key, name, type, data, size);
}

long PosixRegistry::Persist(HKEY root)
{
    const std::string file = RealTarget(FileOf(root));
    const std::string folder = FolderOf(file), base = file.substr(folder.size() + 1);
    const RegFileForm form = forms_.count(root) ? forms_[root] : RegFileForm{};
    std::string bytes;
    if (!EncodeRegFile(FormatRegFile(Root(root), RootName(root), form.regedit4), form, bytes)) return kErrorBadFormat;

    struct stat old{};
    const bool existed = stat(file.c_str(), &old) == 0;
    const std::string random = RandomName();
    if (random.empty()) return kErrorAccessDenied;
    const std::string temp = folder + "/" + base + ".tmp-" + random;
    // A name nobody can guess, made new here: never a file or link that someone planted.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return kErrorAccessDenied;
    bool ok = true;
    if (existed) {
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) && fchown(fd, old.st_uid, old.st_gid) != 0) ok = false;
        if (ok && fchmod(fd, old.st_mode & 07777) != 0) ok = false;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        ok = fchmod(fd, 0666 & ~mask) == 0;
    }
    ok = ok && WriteAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) BeforeReplace();
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return kErrorAccessDenied;
    }
    SyncFolder(folder);
    RemoveLeftovers(folder, base);
    cache_.erase(root);
    return kErrorSuccess;
}

}  // namespace platform
