#include "EmbeddedResources.h"

#include <strings.h>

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

}  // namespace platform
