// The .reg text form of one root key, as the Windows registry editor writes it:
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Quorvel Games\orvane]
//   @="/home/player/Games/Orvane"
//   "Version"=dword:00000102
//   "Blob"=hex:01,02,03
//   "Path"=hex(2):25,00
#pragma once

#include <string>

#include "platform/MemoryRegistry.h"

namespace platform {

// Reads the text of one root's file into root. On failure returns false with a message that
// names the line, and leaves root as it was.
bool ParseRegFile(const std::string& text, const std::string& rootName, RegRoot& root, std::string& error);

std::string FormatRegFile(const RegRoot& root, const std::string& rootName);

}  // namespace platform
