// The .reg text form of one root key, as the Windows registry editor writes it:
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\Software\Quorvel Games\orvane]
//   @="/home/player/Games/Orvane"
//   "Version"=dword:00000102
//   "Blob"=hex:01,02,03
//   "Path"=hex(2):25,00
//
// One reader of that grammar (RegReader) serves a lookup, which reads one key's lines, and a
// write, which streams the file through and changes the lines of one value alone. Both take the
// file a block at a time, so neither holds more of it than a line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MemoryRegistry.h"

namespace platform {

// The length of the well-formed UTF-8 character at p (shortest form, no surrogates, at most
// U+10FFFF), or 0.
std::size_t Utf8Length(const unsigned char* p, const unsigned char* end);
// UTF-8 text as UTF-16LE bytes. narrow: a byte that is not UTF-8 goes in as a lone low surrogate
// U+DC80..U+DCFF (as a value's narrow text keeps it); otherwise such text is refused (false).
bool AppendUtf16(std::string_view text, std::string& out, bool narrow);

// How many line feeds [p, end) holds.
std::size_t CountLineFeeds(const char* p, const char* end);

// UTF-16LE bytes as UTF-8 text, a block at a time: a unit or a pair may straddle two blocks.
// Strict for a file's own text; narrow for a value's, where a lone U+DC80..U+DCFF is the byte it
// stands for, any other lone surrogate reads as '?' (as Windows reads it) and an odd last byte
// is not part of any character.
class Utf16Decoder {
public:
    explicit Utf16Decoder(bool narrow = false) : narrow_(narrow) {}
    bool Feed(const char* block, std::size_t size, std::string& out);
    bool Finish(std::string& out);
    const std::string& Error() const { return error_; }
    // Where in a call's out the first character that is not ASCII went; npos while there is none.
    std::size_t NotAscii() const { return notAscii_; }

private:
    bool Unit(std::uint32_t unit, std::string& out);
    bool narrow_;
    std::size_t notAscii_ = std::string::npos;
    std::uint32_t high_ = 0;  // a high surrogate waiting for its low half
    int oddByte_ = -1;        // a unit's first byte waiting for its second
    std::string error_;
};

// A file's bytes as its text, a block at a time: the encoding's mark goes (UTF-16LE's or
// UTF-8's, kept in Mark() for a rewrite), UTF-16 is decoded.
class RegTextDecoder {
public:
    // The block's text, valid until the next call; false with Error() when the bytes are not text
    // of a form the reader knows.
    bool Feed(const char* bytes, std::size_t size, std::string_view& text);
    bool Finish(std::string_view& text);
    const std::string& Mark() const { return mark_; }
    bool Utf16() const { return mark_.size() == 2; }
    const std::string& Error() const { return error_; }
    // Where a text offset lies in the file, where that is plain: a UTF-8 file's text is its bytes
    // after the mark, a UTF-16 file's two bytes a character while it is ASCII; npos elsewhere.
    std::size_t ByteOf(std::size_t text) const;

private:
    bool Decode(const char* bytes, std::size_t size, std::string_view& text);
    std::size_t text_size_ = 0, bytes_ = 0, ascii_ = std::string::npos;  // the text and bytes so far, the ASCII text before anything else
    bool started_ = false;
    std::string head_, mark_, text_, error_;
    Utf16Decoder utf16_;
};

// One line of the file, or a value with the lines it goes on over.
struct RegEntry {
    enum class Kind { Blank, Comment, Header, Key, Value } kind = Kind::Blank;
    int line = 0;            // its first line in the file
    std::string_view raw;    // its lines as the text has them, line ends included
    std::size_t offset = 0;  // where raw begins in the whole text
    std::string_view text;   // its lines joined and trimmed, without the backslashes that join them
    std::string keyPath;     // a key line's path below the root, as written, without end separators
};

// The grammar: blank lines and comments (;) anywhere; before anything else the header, a line of
// its own that never goes on; then key lines ([ at the start of a line), each a line of its own,
// and value lines, where a value goes on over lines that end with a backslash (the registry editor
// wraps hex data so). A value that would go on into a key line is damage: a key line always starts
// a key, so that a reader skipping a key's lines finds the next key by line starts alone.
class RegReader {
public:
    // Given every entry in order; a message it returns is damage at the entry's line.
    using Sink = std::function<std::string(const RegEntry&)>;
    RegReader(std::string rootName, Sink sink) : rootName_(std::move(rootName)), rootLower_(LowerAscii(rootName_)), sink_(std::move(sink)) {}
    // Text in blocks of any size, as RegTextDecoder gives it.
    bool Feed(const char* text, std::size_t size);
    bool Finish();
    // From a key line's entry: the key's lines are passed over unread, to the next key line.
    void SkipKey() { skipping_ = true, skipLine_ = false; }
    // Lines passed over are then not counted; lineAt gives the line of a text offset (by reading
    // the text again) when damage is found after them.
    void CountLinesWith(std::function<int(std::size_t)> lineAt) { lineAt_ = std::move(lineAt); }
    // Whether the header read says hex strings are UTF-16 ("Windows Registry Editor Version 5.00").
    bool Unicode() const { return unicode_; }
    bool Header() const { return header_; }
    // The line end of the file's first line, for lines written into it.
    const char* LineEnd() const { return crlf_ ? "\r\n" : "\n"; }
    // "line N: what is wrong there", or what is wrong with the whole file.
    const std::string& Error() const { return error_; }

private:
    std::size_t Lines(const char* base, std::size_t size, bool last);
    bool Line(const char* base, std::size_t start, std::size_t end);
    bool Skip(const char* base, std::size_t size, bool last);
    bool Emit(RegEntry::Kind kind, const char* base, std::size_t end, std::string_view text);
    bool Fail(int line, const std::string& what);
    void Count(const char* from, const char* to);

    std::string rootName_, rootLower_;
    Sink sink_;
    RegEntry entry_;
    std::string carry_, joined_;
    std::size_t pos_ = 0, entryStart_ = 0;  // in the text being read
    std::size_t fed_ = 0, base_ = 0;        // the text fed so far; where the text being read begins in it
    int line_ = 1, entryLine_ = 1, lastLine_ = 0;
    bool first_ = true, header_ = false, unicode_ = false, comments_ = false, haveKey_ = false, continuing_ = false;
    bool skipping_ = false, skipLine_ = false, crlf_ = false, sawLineEnd_ = false, failed_ = false, linesKnown_ = true;
    std::function<int(std::size_t)> lineAt_;
    std::string error_;
};

// A value line, @=data or "name"=data; false with what is wrong. unicode: hex strings are UTF-16.
bool ParseValueLine(std::string_view line, bool unicode, RegValue& value, std::string& what);

// A root's text read into a registry: all of it, or (with onlyKey) the lines of that key and of
// the keys below it alone, as a lookup reads them; the other keys' lines are passed over unread.
class RegLoader {
public:
    RegLoader(const std::string& rootName, const std::string* onlyKey);
    bool Feed(const char* text, std::size_t size) { return reader_.Feed(text, size); }
    bool Finish() { return reader_.Finish(); }
    void CountLinesWith(std::function<int(std::size_t)> lineAt) { reader_.CountLinesWith(std::move(lineAt)); }
    RegRoot& Root() { return parsed_.Root(kRoot); }
    const std::string& Error() const { return reader_.Error(); }

private:
    static constexpr HKEY kRoot = 1;
    std::string Take(const RegEntry& entry);
    bool only_;
    std::string key_, keyPath_;
    MemoryRegistry parsed_;
    RegReader reader_;
};

// Counts the lines of a text held whole, for CountLinesWith.
std::function<int(std::size_t)> LinesOf(std::string_view text);

// A whole text (after its encoding's mark) through a RegLoader; false with the reader's error,
// root untouched.
bool ParseRegFile(std::string_view text, const std::string& rootName, RegRoot& root, std::string& error,
                  const std::string* onlyKey = nullptr);

// A change of a text: at offset at, skip characters give way to text.
struct RegEdit {
    std::size_t at = 0, skip = 0;
    std::string text;
};

// A text with edits (in the order of the text) made as it streams through, a block at a time:
// what lies between them is copied as it is.
class RegEditor {
public:
    explicit RegEditor(std::vector<RegEdit> edits) : edits_(std::move(edits)) {}
    void Feed(std::string_view text, std::string& out);
    void Finish(std::string& out);

private:
    std::vector<RegEdit> edits_;
    std::size_t next_ = 0, at_ = 0, skipTo_ = 0;
};

// Writes one value into a file's text. The survey reads the file's lines as a lookup of the key
// does (every key line, and the lines of that key alone: another key's lines are passed over
// unread, so its damage is not the write's to see) and finds where the value goes; the new text
// is the old one with Edits(): the value's own lines replaced (keeping the name as the file
// spells it), or the value after the last of its key's lines, or a new key at the end. Every
// other byte stays as it was.
class RegValueWriter {
public:
    // keyPath as the caller spells it, for a key the file does not have yet.
    RegValueWriter(const std::string& rootName, std::string keyPath, RegValue value);
    bool Survey(const char* text, std::size_t size);
    // False with the reader's Error() when the file is damaged.
    bool FinishSurvey();
    // Whether the value can go into the file (utf16: a UTF-16 file, which holds UTF-8 text only);
    // false with Error() saying why not.
    bool Fits(bool utf16);
    std::vector<RegEdit> Edits() const;
    const std::string& Error() const { return error_; }
    void CountLinesWith(std::function<int(std::size_t)> lineAt) { reader_.CountLinesWith(std::move(lineAt)); }

private:
    std::string Survey(const RegEntry& entry);
    std::string ValueLine(const std::string& name, const char* lineEnd) const;

    struct Own {
        std::size_t at, size;
        std::string name;  // as the file spells it
        bool lineEnd;
    };
    std::string rootName_, keyPath_, keyLower_, nameLower_;
    RegValue value_;
    bool utf16_ = false, inKey_ = false, insertLineEnd_ = true;
    RegReader reader_;
    std::vector<Own> own_;                      // the value's own entries
    std::size_t insertAt_ = std::size_t(-1);    // after the last entry of the key
    std::size_t size_ = 0;
    char last_ = '\n';
    std::string error_;
};

// The survey and the edits over a text held whole (as tests and the fuzz target have it): the
// new text in out, or false with the damage or the reason the value does not fit.
bool WriteRegValue(std::string_view text, bool utf16, const std::string& rootName, const std::string& keyPath, const RegValue& value,
                   std::string& out, std::string& error);

}  // namespace platform
