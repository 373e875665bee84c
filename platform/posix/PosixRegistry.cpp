#include "PosixRegistry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RegFile.h"

namespace platform {

namespace {

const char* RootName(HKEY root)
{
    return root == kHkeyLocalMachine ? "HKEY_LOCAL_MACHINE" : root == kHkeyCurrentUser ? "HKEY_CURRENT_USER" : nullptr;
}

void MakeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at == path.size() || path[at] == '/') mkdir(path.substr(0, at).c_str(), 0755);
    }
}

}  // namespace

std::string PosixRegistry::DefaultFolder()
{
    if (const char* dir = std::getenv("ORVANE_REGISTRY_DIR"); dir && *dir) return dir;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/orvane-menu/registry";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/orvane-menu/registry";
}

std::string PosixRegistry::FileOf(HKEY root) const
{
    return folder_ + "/" + RootName(root) + ".reg";
}

bool PosixRegistry::Load(HKEY root)
{
    const std::string file = FileOf(root);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Root(root).clear();  // no file: a root without keys
        return true;
    }
    std::stringstream text;
    text << in.rdbuf();
    RegRoot parsed;
    std::string error;
    if (!ParseRegFile(text.str(), RootName(root), parsed, error)) {
        const std::string message = file + ": " + error;
        if (reported_.insert(message).second)
            std::fprintf(stderr, "orvane-menu: the registry file %s is damaged; it is read as empty and left unchanged\n",
                         message.c_str());
        Root(root).clear();
        return false;
    }
    Root(root) = std::move(parsed);
    return true;
}

long PosixRegistry::OpenKey(HKEY root, const std::string& subKey, std::uint32_t access, HKEY* key)
{
    if (RootName(root) == nullptr) return kErrorInvalidHandle;
    if (!Load(root)) return kErrorRegistryCorrupt;
    return MemoryRegistry::OpenKey(root, subKey, access, key);
}

long PosixRegistry::SetValue(HKEY key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                             std::uint32_t size)
{
    // Write over what the file holds now, never over an older copy or a damaged file.
    const HKEY root = RootOf(key);
    if (root == 0) return kErrorInvalidHandle;
    if (!Load(root)) return kErrorRegistryCorrupt;
    return MemoryRegistry::SetValue(key, name, type, data, size);
}

long PosixRegistry::Persist(HKEY root)
{
    MakeFolders(folder_);
    const std::string file = FileOf(root);
    const std::string temp = file + ".new." + std::to_string(getpid());
    const std::string text = FormatRegFile(Root(root), RootName(root));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return kErrorAccessDenied;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += std::size_t(n);
    }
    const bool ok = done == text.size() && fsync(fd) == 0;
    close(fd);
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return kErrorAccessDenied;
    }
    return kErrorSuccess;
}

}  // namespace platform
