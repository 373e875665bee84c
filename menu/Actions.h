// The fixed texts of the release actions: what each button starts or opens.
#pragma once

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
#define ORVANE_START_PAGE "http://www.example.com/"
#endif
inline constexpr const char* kStartPage = ORVANE_START_PAGE;

}  // namespace menu
