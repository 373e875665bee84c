// The Linux desktop program's services: SDL2 windows, the .reg file registry, programs started
// with an argument vector, resources embedded by the build.
#include "SdlWindow.h"
#include "platform/EmbeddedResources.h"
#include "platform/posix/PosixRegistry.h"
#include "platform/posix/PosixShell.h"

platform::Platform& platform::ThePlatform()
{
    static PosixRegistry registry(PosixRegistry::DefaultFolder());
    static PosixShell shell;
    static EmbeddedResourceService resources;
    static SdlWindowSystem windows;
    static Platform thePlatform{registry, shell, resources, windows};
    return thePlatform;
}
