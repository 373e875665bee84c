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

    // The rows' variations on their kind, so that a row reads as what it does.
    constexpr ReleaseAction WithParameters(const char* p) const { ReleaseAction a = *this; a.parameters = p; return a; }
    constexpr ReleaseAction In(Folder f) const { ReleaseAction a = *this; a.folder = f; return a; }
    constexpr ReleaseAction WritingStartPageFirst() const { ReleaseAction a = *this; a.writesStartPage = true; return a; }
    constexpr ReleaseAction EndingWhenStarted(long above, int code) const
    {
        ReleaseAction a = *this;
        a.end = End::WhenStarted;
        a.startedAbove = above;
        a.exitCode = code;
        return a;
    }
};

// The kinds of row. A release on a Disabled button does nothing more, but Exit and the tick box
// are never greyed and test nothing.
constexpr ReleaseAction Open(ButtonId id, const char* file)  // ShellExecute "open", the menu stays
{
    return {id, true, Folder::AsItIs, false, Start::Shell, file, "", kShowNormal, End::Never, 0, kExitOther};
}
constexpr ReleaseAction Run(ButtonId id, const char* commandLine)  // WinExec, the menu stays
{
    return {id, true, Folder::AsItIs, false, Start::Exec, commandLine, "", kShow, End::Never, 0, kExitOther};
}
constexpr ReleaseAction EndMenu(ButtonId id, int exitCode)
{
    return {id, false, Folder::AsItIs, false, Start::Nothing, "", "", 0, End::Always, 0, exitCode};
}
constexpr ReleaseAction ToggleStartPage(ButtonId id)
{
    return {id, false, Folder::AsItIs, false, Start::ToggleStartPage, "", "", 0, End::Never, 0, kExitOther};
}

// One row a button, in ButtonId order.
inline constexpr ReleaseAction kReleases[] = {
    /* Play      */ Open(1, kGameProgram).WithParameters(kGameArguments).In(Folder::GameFolder)
                        .EndingWhenStarted(kShellStarted, kExitGameStarted),
    /* Install   */ Run(2, kInstaller).EndingWhenStarted(kExecStarted, kExitOther),
    /* Uninstall */ Run(3, kInstaller).EndingWhenStarted(kExecStarted, kExitOther),
    /* Demos     */ Open(4, kDemos),
    /* Exit      */ EndMenu(5, kExitOther),
    /* Shop      */ Open(6, kShopProgram).In(Folder::ShopFolder),
    /* Website   */ Open(7, kWebsiteShortcut).WritingStartPageFirst(),
    /* StartPage */ ToggleStartPage(8),
    /* Art book  */ Open(9, kArtBook),
};

static_assert(std::size(kReleases) == kLastButton, "a release row for every button");

constexpr bool RowsInButtonOrder()
{
    for (std::size_t i = 0; i < std::size(kReleases); ++i)
        if (kReleases[i].id != i + 1) return false;
    return true;
}
static_assert(RowsInButtonOrder(), "row n is button n's");

// The window runs a toggle row as the flip of the flag and nothing else.
constexpr bool TogglesDoNothingElse()
{
    for (const auto& a : kReleases)
        if (a.start == Start::ToggleStartPage &&
            (a.testsDisabled || a.folder != Folder::AsItIs || a.writesStartPage || a.end != End::Never))
            return false;
    return true;
}
static_assert(TogglesDoNothingElse(), "a toggle row starts, writes and ends nothing");

constexpr const ReleaseAction& Release(ButtonId id) { return kReleases[id - 1]; }

}  // namespace menu
