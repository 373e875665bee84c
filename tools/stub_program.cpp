// Stand-ins for the programs of the Windows demo disc, and helpers of its tests. One source, one
// behaviour per name (STUB_NAME):
//   setup    the installer: records the disc's "game" folder as the installation directory, or
//            removes that record when there is one
//   Kestlow  the shop program        orvane  the game        record  a document viewer
//   boxtext  prints the text of the menu's error box and presses its OK button
//   dpichange DPI LEFT TOP RIGHT BOTTOM  tells the menu's window that it has moved to a monitor of
//            that DPI, with that outer rectangle suggested for it there (WM_DPICHANGED)
//   dpichange size DPI  asks the window its size at that DPI (WM_GETDPISCALEDSIZE) and prints
//            the answer and the outer size, e.g. "1 926x621"
// Every stub but boxtext and dpichange appends "name|working directory|arguments" to
// %ORVANE_STUB_LOG% when it is set, and otherwise says what it stands for in a message box.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Env(const char* name)
{
    char buf[1024];
    const DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

std::string Arguments()
{
    // The command line without the program's own name.
    const char* p = GetCommandLineA();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p) ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

std::string Folder()
{
    char buf[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
    std::string path(buf, n);
    return path.substr(0, path.find_last_of('\\'));
}

bool Log()
{
    const std::string log = Env("ORVANE_STUB_LOG");
    if (log.empty()) return false;
    char cwd[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, cwd);
    if (FILE* f = std::fopen(log.c_str(), "ab")) {
        std::fprintf(f, "%s|%s|%s\n", STUB_NAME, cwd, Arguments().c_str());
        std::fclose(f);
    }
    return true;
}

void Say(const std::string& text)
{
    if (!Log()) MessageBoxA(nullptr, text.c_str(), "Orvane Skelmar demo disc", MB_OK | MB_ICONINFORMATION);
}

int Setup()
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel Games\\orvane", 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    DWORD size = 0;
    const bool installed = RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size > 1;
    if (installed) {
        RegDeleteValueA(key, nullptr);
        Say("Orvane Skelmar has been uninstalled.");
    } else {
        const std::string dir = Folder() + "\\game";
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dir.c_str()), DWORD(dir.size() + 1));
        Say("Orvane Skelmar has been installed in " + dir + ".");
    }
    RegCloseKey(key);
    return 0;
}

BOOL CALLBACK PrintText(HWND child, LPARAM)
{
    char cls[64] = "", text[1024] = "";
    GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") == 0 && GetWindowTextA(child, text, sizeof text) > 0) std::printf("%s\n", text);
    return TRUE;
}

int BoxText()
{
    for (int i = 0; i < 100; ++i) {
        if (HWND box = FindWindowA("#32770", "Orvane Skelmar")) {
            EnumChildWindows(box, PrintText, 0);
            std::fflush(stdout);
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return 0;
        }
        Sleep(100);
    }
    std::printf("no error box\n");
    return 1;
}

// As the system sends them: what a message points to lies in the receiver's memory, so it is
// written there first and read back after.
int DpiChange()
{
    const std::string args = Arguments();
    long v[5] = {};
    const bool askSize = std::sscanf(args.c_str(), "size %ld", &v[0]) == 1;
    if (!askSize && std::sscanf(args.c_str(), "%ld %ld %ld %ld %ld", &v[0], &v[1], &v[2], &v[3], &v[4]) != 5) {
        std::printf("dpichange DPI LEFT TOP RIGHT BOTTOM | dpichange size DPI\n");
        return 2;
    }
    HWND menu = FindWindowA("TForm1", "Orvane Skelmar");
    DWORD pid = 0;
    if (menu == nullptr || GetWindowThreadProcessId(menu, &pid) == 0) {
        std::printf("no menu window\n");
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE | PROCESS_VM_READ, FALSE, pid);
    void* there = process ? VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE) : nullptr;
    const RECT suggested{v[1], v[2], v[3], v[4]};
    if (there == nullptr || !WriteProcessMemory(process, there, &suggested, sizeof suggested, nullptr)) {
        std::printf("cannot write into the menu's process\n");
        return 1;
    }
    const WORD dpi = static_cast<WORD>(v[0]);
    int rc = 0;
    if (askSize) {
        SIZE size{};
        const LRESULT given = SendMessageA(menu, WM_GETDPISCALEDSIZE, dpi, reinterpret_cast<LPARAM>(there));
        if (ReadProcessMemory(process, there, &size, sizeof size, nullptr)) std::printf("%ld %ldx%ld\n", long(given), long(size.cx), long(size.cy));
        else rc = 1;
    } else {
        SendMessageA(menu, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(there));
    }
    VirtualFreeEx(process, there, 0, MEM_RELEASE);
    CloseHandle(process);
    return rc;
}

}  // namespace

int main()
{
    const std::string name = STUB_NAME;
    if (name == "setup") return Setup();
    if (name == "boxtext") return BoxText();
    if (name == "dpichange") return DpiChange();
    if (name == "orvane") Say("Orvane Skelmar would start here (arguments: " + Arguments() + ").");
    else if (name == "Kestlow") Say("The Kestlow catalogue would open here.");
    else Log();
    return 0;
}
