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
#include <vector>

#include "platform/MemoryRegistry.h"

namespace platform {

// How a file was written, so that a rewrite keeps it: the registry editor of Windows exports
// UTF-16LE with a byte-order mark ("Windows Registry Editor Version 5.00") or the older REGEDIT4
// form; hand-made files are UTF-8, with or without a mark, often with CR LF line ends.
struct RegFileForm {
    enum class Encoding { Utf8, Utf8Bom, Utf16Le } encoding = Encoding::Utf8;
    bool regedit4 = false;
    bool crlf = false;
};

// UTF-16LE bytes (after the byte-order mark) as UTF-8 text, a block at a time as a file is
// read: a unit or a surrogate pair may straddle two blocks.
class Utf16Decoder {
public:
    // Appends the block's text to out; false (with error set) at a broken surrogate pair.
    bool Feed(const char* block, std::size_t size, std::string& out);
    // false (with error set) when the bytes ended inside a unit or a pair.
    bool Finish();
    const std::string& Error() const { return error_; }

private:
    bool Unit(std::uint32_t unit, std::string& out);
    std::uint32_t high_ = 0;  // a high surrogate waiting for its low half
    int oddByte_ = -1;        // a unit's first byte waiting for its second
    std::string error_;
};

// The byte-order mark a registry file starts with, which names its encoding: UTF-16LE's (2
// bytes), UTF-8's (3), or none (0).
std::size_t EncodingMarkLength(const char* bytes, std::size_t size);

// The file's bytes as UTF-8 text, with the form they came in; false with a message when they are
// not text of a form the reader knows.
bool DecodeRegFile(const std::string& bytes, std::string& text, RegFileForm& form, std::string& error);
// The text in the given form; false when it cannot be written so (text that is not UTF-8, for
// a UTF-16 file).
bool EncodeRegFile(const std::string& text, const RegFileForm& form, std::string& bytes);

// Reads the text of one root's file into root. On failure returns false with a message that
// names the line and what is wrong there, and leaves root as it was. Reads the header of either
// form into regedit4 when it is given.
// lines, when given, holds the file's line number of every line of text (see KeySection).
bool ParseRegFile(const std::string& text, const std::string& rootName, RegRoot& root, std::string& error,
                  bool* regedit4 = nullptr, const std::vector<int>* lines = nullptr);

// Everything that ParseRegFile accepts, written back, reads back as the same registry.
std::string FormatRegFile(const RegRoot& root, const std::string& rootName, bool regedit4 = false);

// The part of a file's text that one key needs, for reading it without reading every other key:
// the header line, and every key line whose path is the key or below it with the lines that
// follow it up to the next key line. Its cost is a pass over the line starts, nothing more.
// Parsing the result gives the key exactly as parsing the whole text does, when the whole text
// reads; damage elsewhere in the file is not seen.
// The same, fed in blocks of whole lines as a file is read, so that no more than a block of it is
// held at a time. The lines kept are told by where they lie in the file, which is all a reader
// needs to name the line of damage in them; counting lines costs a pass of its own.
class KeyScanner {
public:
    KeyScanner(const std::string& rootName, const std::string& keyPath);
    // A block of whole lines (each ends with a line feed, but the file's last), at that offset
    // of the file's text: the text as DecodeRegFile gives it, without the encoding's mark, so
    // that a mark after that one is the reader's to see, as it is in the whole file.
    void Feed(const char* block, std::size_t size, std::size_t fileOffset);
    const std::string& Text() const { return text_; }
    // The file offset of every line of Text().
    std::vector<std::size_t> LineOffsets() const;

private:
    void Keep(const char* from, const char* to, std::size_t fileOffset);
    bool IsKeyOrBelow(const char* first, const char* end) const;

    struct Run {
        std::size_t textStart, fileStart;
    };
    std::string rootLower_, key_, text_;
    std::vector<Run> runs_;
    bool header_ = false, inKey_ = false;
};

// The line number (from 1) of each offset of text; offsets ascending.
std::vector<int> LineNumbersAt(const char* text, std::size_t size, const std::vector<std::size_t>& offsets);

// lines receives the file's line number of every line of the result.
std::string KeySection(const char* text, std::size_t size, const std::string& rootName, const std::string& keyPath,
                       std::vector<int>& lines);

}  // namespace platform
