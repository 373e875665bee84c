// The Windows program's services: Win32 windows and the system's registry, shell and resources.
#include "Win32Services.h"
#include "Win32Window.h"

platform::Platform& platform::ThePlatform()
{
    static Win32Registry registry;
    static Win32Shell shell;
    static Win32Resources resources;
    static Win32WindowSystem windows;
    static Platform thePlatform{registry, shell, resources, windows};
    return thePlatform;
}
