// Resources that the build embeds into programs without a resource section of the system's
// own (Linux, headless). tools/embed writes the table from the files of res/.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform.h"

namespace platform {

struct EmbeddedResource {
    const char* type;
    const char* name;
    const std::uint8_t* data;
    std::size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];
extern const std::size_t kEmbeddedResourceCount;

class EmbeddedResourceService : public ResourceService {
public:
    std::optional<ResourceBytes> Find(const std::string& type, const std::string& name) override;
};

}  // namespace platform
