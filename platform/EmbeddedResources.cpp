#include "EmbeddedResources.h"

#include <cstdint>

#include <strings.h>
#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#include <unistd.h>
#define ORVANE_CAN_RELEASE_PAGES 1
#endif

namespace platform {

std::optional<ResourceBytes> EmbeddedResourceService::Find(const std::string& type, const std::string& name)
{
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        const auto& r = kEmbeddedResources[i];
        // Resource names compare without regard to case, as in a module's resource section.
        if (strcasecmp(r.type, type.c_str()) == 0 && strcasecmp(r.name, name.c_str()) == 0)
            return ResourceBytes{r.data, r.size};
    }
    return std::nullopt;
}

void EmbeddedResourceService::Release(const ResourceBytes& bytes)
{
    // Only the table's own bytes, which are read-only pages of the program file: dropped, they
    // are read from the file again if touched. Whole pages inside the resource only.
    bool embedded = false;
    for (std::size_t i = 0; i < kEmbeddedResourceCount; ++i)
        embedded = embedded || (kEmbeddedResources[i].data == bytes.data && kEmbeddedResources[i].size == bytes.size);
    if (!embedded) return;
#ifdef ORVANE_CAN_RELEASE_PAGES
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const auto begin = (std::uintptr_t(bytes.data) + page - 1) / page * page;
    const auto end = (std::uintptr_t(bytes.data) + bytes.size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#endif
}

}  // namespace platform
