// What a release on each button does, as one table: the fixed texts of the actions and, a row a
// button, what is started or opened, with which call and arguments, in which folder, when it
// counts as started and how the menu then ends. The window class runs the rows; the model knows
// no platform, so show commands are the Windows API's numbers.
#pragma once

#include "Buttons.h"

namespace menu {

inline constexpr const char* kTitle = "Orvane Skelmar";
inline constexpr const char* kInstallKey = "\\Software\\Quorvel Games\\orvane";
inline constexpr const char* kBrowserKey = "\\Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr const char* kStartPageValue = "Start Page";

inline constexpr const char* kOpen = "open";
inline constexpr const char* kGameProgram = "\\orvane.exe";  // appended to the installation directory
inline constexpr const char* kGameArguments = "-dev:hal";
inline constexpr const char* kInstaller = "setup.exe";      // Install and Uninstall alike
inline constexpr const char* kDemos = "demki\\index.chm";
inline constexpr const char* kArtBook = "Art Book.pdf";
inline constexpr const char* kShopFolder = "catalog cd\\";
inline constexpr const char* kShopProgram = "Kestlow.exe";
inline constexpr const char* kWebsiteShortcut = "ironmoss.url";

// A launch counts as started above these results.
inline constexpr long kShellStarted = 32;
inline constexpr long kExecStarted = 31;

inline constexpr int kExitGameStarted = 1;
inline constexpr int kExitOther = 0;

// The publisher's website, an absolute http address ending in a slash; a setting of the build.
#ifndef ORVANE_START_PAGE
#error "the build defines ORVANE_START_PAGE, the publisher's website address (CMakeLists.txt)"
#endif
inline constexpr const char* kStartPage = ORVANE_START_PAGE;

inline constexpr int kShowNormal = 1;  // SW_SHOWNORMAL
inline constexpr int kShow = 5;        // SW_SHOW

enum class Start {
    Nothing,
    Shell,            // ShellExecute: the verb "open", the file, the parameters, no directory
    Exec,             // WinExec: the file as the whole command line
    ToggleStartPage,  // no call: StartPageFlag flips and the box shows it
};

enum class Folder {
    AsItIs,
    GameFolder,  // before the Disabled test: look up the installation directory, make it current
                 // and put it before the file; it stays current afterwards
    ShopFolder,  // around the call: the current directory (with a backslash) + kShopFolder, then back
};

enum class End {
    Never,        // the result is not looked at; the button goes back to Normal
    WhenStarted,  // the program ends with exitCode when the result is above startedAbove
    Always,       // the program ends with exitCode
};

struct ReleaseAction {
    ButtonId id;
    bool testsDisabled;    // a Disabled button does nothing more
    Folder folder;
    bool writesStartPage;  // while the box is ticked, the browser's start page is written first
    Start start;
    const char* file;
    const char* parameters;
    int showCommand;
    End end;
    long startedAbove;
    int exitCode;
};

// One row a button, in ButtonId order.
inline constexpr ReleaseAction kReleases[] = {
    {1, true, Folder::GameFolder, false, Start::Shell, kGameProgram, kGameArguments, kShowNormal, End::WhenStarted, kShellStarted, kExitGameStarted},
    {2, true, Folder::AsItIs, false, Start::Exec, kInstaller, "", kShow, End::WhenStarted, kExecStarted, kExitOther},
    {3, true, Folder::AsItIs, false, Start::Exec, kInstaller, "", kShow, End::WhenStarted, kExecStarted, kExitOther},
    {4, true, Folder::AsItIs, false, Start::Shell, kDemos, "", kShowNormal, End::Never, 0, 0},
    {5, false, Folder::AsItIs, false, Start::Nothing, "", "", 0, End::Always, 0, kExitOther},
    {6, true, Folder::ShopFolder, false, Start::Shell, kShopProgram, "", kShowNormal, End::Never, 0, 0},
    {7, true, Folder::AsItIs, true, Start::Shell, kWebsiteShortcut, "", kShowNormal, End::Never, 0, 0},
    {8, false, Folder::AsItIs, false, Start::ToggleStartPage, "", "", 0, End::Never, 0, 0},
    {9, true, Folder::AsItIs, false, Start::Shell, kArtBook, "", kShowNormal, End::Never, 0, 0},
};

static_assert(std::size(kReleases) == kLastButton, "a release row for every button");

constexpr const ReleaseAction& Release(ButtonId id) { return kReleases[id - 1]; }

}  // namespace menu
