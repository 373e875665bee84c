#include "RegFile.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <sstream>
#include <vector>

namespace platform {

namespace {

void AppendUtf8(std::uint32_t c, std::string& out)
{
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) out += {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else out += {char(0xF0 | c >> 18), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

// Windows keeps string values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) as UTF-16LE, which is what a
// "Windows Registry Editor Version 5.00" file holds after hex(1):, hex(2): and hex(7):, and its
// narrow functions give them in the system's code page, UTF-8 here. A byte that is not UTF-8
// goes into UTF-16 as a lone low surrogate U+DC80..U+DCFF and comes back as itself, so that a
// narrow value survives a write and a read; any other lone surrogate reads as '?', as Windows
// reads it, and an odd last byte is not part of any character.
std::vector<std::uint8_t> NarrowFromUtf16(const std::vector<std::uint8_t>& wide)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < wide.size(); i += 2) {
        std::uint32_t c = wide[i] | std::uint32_t(wide[i + 1]) << 8;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < wide.size()) {
            const std::uint32_t low = wide[i + 2] | std::uint32_t(wide[i + 3]) << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
                i += 2;
                continue;
            }
        }
        if (c >= 0xDC80 && c < 0xDD00) out += char(c - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000) out += '?';
        else AppendUtf8(c, out);
    }
    return {out.begin(), out.end()};
}

// The length of the well-formed UTF-8 character at p (shortest form, no surrogates, at most
// U+10FFFF), or 0.
std::size_t Utf8Length(const std::uint8_t* p, const std::uint8_t* end)
{
    const std::uint8_t b = p[0];
    if (b < 0x80) return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) length = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (std::size_t(end - p) < length || p[1] < low || p[1] > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return length;
}

std::vector<std::uint8_t> Utf16FromNarrow(const std::vector<std::uint8_t>& narrow)
{
    std::vector<std::uint8_t> out;
    auto unit = [&](std::uint32_t u) {
        out.push_back(std::uint8_t(u & 0xFF));
        out.push_back(std::uint8_t(u >> 8));
    };
    const std::uint8_t* p = narrow.data();
    const std::uint8_t* const end = p + narrow.size();
    while (p < end) {
        const std::size_t length = Utf8Length(p, end);
        if (length == 0) {
            unit(0xDC00 + *p++);
            continue;
        }
        std::uint32_t c = length == 1 ? p[0] : length == 2 ? (p[0] & 0x1F) : length == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
        for (std::size_t k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3F);
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        p += length;
    }
    return out;
}

bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

std::string Trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// "text" with \\ and \" escapes; pos is at the opening quote and ends past the closing one.
bool QuotedString(const std::string& s, std::size_t& pos, std::string& out)
{
    if (pos >= s.size() || s[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            if (pos >= s.size() || (s[pos] != '\\' && s[pos] != '"')) return false;
            out += s[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

bool HexBytes(const std::string& s, std::vector<std::uint8_t>& out)
{
    out.clear();
    std::size_t pos = 0;
    const std::string t = Trim(s);
    if (t.empty()) return true;
    for (;;) {
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
        if (pos + 2 > t.size() || !IsHex(t[pos]) || !IsHex(t[pos + 1])) return false;
        out.push_back(static_cast<std::uint8_t>(HexValue(t[pos]) * 16 + HexValue(t[pos + 1])));
        pos += 2;
        while (pos < t.size() && (t[pos] == ' ' || t[pos] == '\t')) ++pos;
        if (pos == t.size()) return true;
        if (t[pos] != ',') return false;
        ++pos;
    }
}

// unicode: the file is "Windows Registry Editor Version 5.00", whose hex strings are UTF-16.
bool ParseData(const std::string& text, bool unicode, std::uint32_t& type, std::vector<std::uint8_t>& data)
{
    const std::string t = Trim(text);
    if (!t.empty() && t[0] == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!QuotedString(t, pos, s) || pos != t.size()) return false;
        type = kRegSz;
        data.assign(s.begin(), s.end());
        data.push_back(0);
        return true;
    }
    if (t.compare(0, 6, "dword:") == 0) {
        const std::string digits = t.substr(6);
        if (digits.empty() || digits.size() > 8) return false;
        std::uint32_t v = 0;
        for (char c : digits) {
            if (!IsHex(c)) return false;
            v = v * 16 + static_cast<std::uint32_t>(HexValue(c));
        }
        type = kRegDword;
        data = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
        return true;
    }
    if (t.compare(0, 4, "hex:") == 0) {
        type = kRegBinary;
        return HexBytes(t.substr(4), data);
    }
    if (t.compare(0, 4, "hex(") == 0) {
        const auto close = t.find("):", 4);
        if (close == std::string::npos || close == 4 || close > 12) return false;
        std::uint32_t v = 0;
        for (std::size_t i = 4; i < close; ++i) {
            if (!IsHex(t[i])) return false;
            v = v * 16 + static_cast<std::uint32_t>(HexValue(t[i]));
        }
        type = v;
        if (!HexBytes(t.substr(close + 2), data)) return false;
        if (unicode && IsStringType(type)) data = NarrowFromUtf16(data);
        return true;
    }
    return false;
}

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

bool Utf16Decoder::Unit(std::uint32_t c, std::string& out)
{
    if (high_ != 0) {
        if (c < 0xDC00 || c >= 0xE000) {
            error_ = "it is UTF-16 text with a broken surrogate pair";
            return false;
        }
        AppendUtf8(0x10000 + ((high_ - 0xD800) << 10) + (c - 0xDC00), out);
        high_ = 0;
        return true;
    }
    if (c >= 0xD800 && c < 0xDC00) {
        high_ = c;
        return true;
    }
    if (c >= 0xDC00 && c < 0xE000) {
        error_ = "it is UTF-16 text with a broken surrogate pair";
        return false;
    }
    AppendUtf8(c, out);
    return true;
}

bool Utf16Decoder::Feed(const char* block, std::size_t size, std::string& out)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(block);
    const auto* const end = p + size;
    if (oddByte_ >= 0 && p < end) {
        const std::uint32_t unit = std::uint32_t(oddByte_) | std::uint32_t(*p++) << 8;
        oddByte_ = -1;
        if (!Unit(unit, out)) return false;
    }
    out.reserve(out.size() + std::size_t(end - p) / 2);
    for (; end - p >= 2; p += 2) {
        const std::uint32_t unit = p[0] | std::uint32_t(p[1]) << 8;
        if (unit < 0x80 && high_ == 0) out += char(unit);  // most of a registry file
        else if (!Unit(unit, out)) return false;
    }
    if (p < end) oddByte_ = *p;
    return true;
}

bool Utf16Decoder::Finish()
{
    if (oddByte_ >= 0) error_ = "it is UTF-16 text with an odd number of bytes";
    else if (high_ != 0) error_ = "it is UTF-16 text with a broken surrogate pair";
    return error_.empty();
}

std::size_t EncodingMarkLength(const char* bytes, std::size_t size)
{
    if (size >= 2 && std::memcmp(bytes, "\xFF\xFE", 2) == 0) return 2;
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) return 3;
    return 0;
}

bool DecodeRegFile(const std::string& bytes, std::string& text, RegFileForm& form, std::string& error)
{
    form = RegFileForm{};
    const std::size_t mark = EncodingMarkLength(bytes.data(), bytes.size());
    if (mark == 2) {
        form.encoding = RegFileForm::Encoding::Utf16Le;
        if (bytes.size() % 2 != 0) {
            error = "it is UTF-16 text with an odd number of bytes";
            return false;
        }
        text.clear();
        Utf16Decoder decoder;
        if (!decoder.Feed(bytes.data() + 2, bytes.size() - 2, text) || !decoder.Finish()) {
            error = decoder.Error();
            return false;
        }
    } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
        error = "it is UTF-16 big-endian text, which the registry editor never writes";
        return false;
    } else if (mark == 3) {
        form.encoding = RegFileForm::Encoding::Utf8Bom;
        text = bytes.substr(3);
    } else {
        text = bytes;
    }
    const auto firstEnd = text.find('\n');
    form.crlf = firstEnd != std::string::npos && firstEnd > 0 && text[firstEnd - 1] == '\r';
    return true;
}

bool EncodeRegFile(const std::string& text, const RegFileForm& form, std::string& bytes)
{
    std::string lines;
    for (char c : text) {
        if (c == '\n' && form.crlf) lines += '\r';
        lines += c;
    }
    switch (form.encoding) {
    case RegFileForm::Encoding::Utf8: bytes = lines; return true;
    case RegFileForm::Encoding::Utf8Bom: bytes = "\xEF\xBB\xBF" + lines; return true;
    case RegFileForm::Encoding::Utf16Le: break;
    }
    bytes = "\xFF\xFE";
    auto unit = [&](std::uint32_t u) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    };
    for (std::size_t i = 0; i < lines.size();) {
        const auto b = std::uint8_t(lines[i]);
        const int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + std::size_t(length) > lines.size()) return false;
        std::uint32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < length; ++k) {
            const auto cont = std::uint8_t(lines[i + std::size_t(k)]);
            if ((cont >> 6) != 2) return false;
            c = c << 6 | (cont & 0x3F);
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        i += std::size_t(length);
    }
    return true;
}

namespace {

constexpr const char* kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kNarrowHeader = "REGEDIT4";

// The header line, which tells how hex strings are kept: UTF-16 (unicode) or narrow.
bool ParseHeaderLine(const std::string& l, bool& unicode, std::string& what)
{
    unicode = l == kUnicodeHeader;
    if (unicode || l == kNarrowHeader) return true;
    what = std::string("the file does not begin with \"") + kUnicodeHeader + "\" or \"" + kNarrowHeader + "\"";
    return false;
}

// A key line, "[ROOT\\path]" trimmed; the path below the root, or false with what is wrong.
bool ParseKeyLine(const std::string& l, const std::string& rootName, std::string& keyPath, std::string& what)
{
    if (l.back() != ']') {
        what = "a key line must end with ]";
        return false;
    }
    const std::string full = l.substr(1, l.size() - 2);
    const auto slash = full.find('\\');
    if (LowerAscii(full.substr(0, slash)) != LowerAscii(rootName)) {
        what = "the key " + full + " is not under " + rootName;
        return false;
    }
    keyPath = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    // As the registry reads a path: separators at its ends name nothing.
    while (!keyPath.empty() && keyPath.back() == '\\') keyPath.pop_back();
    while (!keyPath.empty() && keyPath.front() == '\\') keyPath.erase(0, 1);
    if (keyPath.empty() || keyPath.find("\\\\") != std::string::npos) {
        what = "the key " + full + " has no valid name";
        return false;
    }
    return true;
}

// A value line, @=data or "name"=data; false with what is wrong.
bool ParseValueLine(const std::string& l, bool unicode, RegValue& value, std::string& what)
{
    std::size_t pos = 0;
    value.name.clear();
    if (l[0] == '@') {
        pos = 1;
    } else if (!QuotedString(l, pos, value.name)) {
        what = "a value name must be @ or a quoted name";
        return false;
    }
    while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t')) ++pos;
    if (pos >= l.size() || l[pos] != '=') {
        what = "= was expected after the value name";
        return false;
    }
    if (!ParseData(l.substr(pos + 1), unicode, value.type, value.data)) {
        what = "the value's data cannot be read";
        return false;
    }
    return true;
}

}  // namespace

// The grammar, which KeyScanner follows too (a lookup must read a key as the whole file does):
// blank lines and comments (;) anywhere; before anything else the header, a line of its own
// that never goes on; then key lines ([ at the start of a line), each a line of its own, and
// value lines, where a value goes on over lines that end with a backslash (the registry editor
// wraps hex data so). A value that would go on into a key line is damage: a key line always
// starts a key, so that a scanner that looks only at line starts finds every key.
bool ParseRegFile(const std::string& input, const std::string& rootName, RegRoot& out, std::string& error, bool* regedit4,
                  const std::vector<int>* lines)
{
    std::string text = input;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    MemoryRegistry parsed;
    constexpr HKEY kRoot = 1;
    std::istringstream in(text);
    std::string raw, line, keyPath, what;
    int lineNo = 0, startLine = 0;
    bool header = false, unicode = false, haveKey = false, continuing = false, comments = false;
    auto fail = [&](const std::string& message) {
        const int fileLine = lines && startLine >= 1 && std::size_t(startLine) <= lines->size() ? (*lines)[std::size_t(startLine) - 1] : startLine;
        error = "line " + std::to_string(fileLine) + ": " + message;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string piece = Trim(raw);
        if (!continuing) startLine = lineNo;
        if (!header) {
            comments = comments || !piece.empty();
            if (piece.empty() || piece[0] == ';') continue;
            if (!ParseHeaderLine(piece, unicode, what)) return fail(what);
            if (regedit4 != nullptr) *regedit4 = !unicode;
            header = true;
            continue;
        }
        const bool keyLine = !piece.empty() && piece[0] == '[';
        if (keyLine && continuing) return fail("a value goes on into a key line");
        if (!keyLine && !piece.empty() && piece.back() == '\\' && piece[0] != ';') {
            line += piece.substr(0, piece.size() - 1);
            continuing = true;
            continue;
        }
        continuing = false;
        line += piece;
        std::string l;
        l.swap(line);
        if (l.empty() || l[0] == ';') continue;
        if (keyLine) {
            if (!ParseKeyLine(l, rootName, keyPath, what)) return fail(what);
            parsed.AddKey(kRoot, keyPath);
            haveKey = true;
            continue;
        }
        if (!haveKey) return fail("a value before the first key");
        RegValue value;
        if (!ParseValueLine(l, unicode, value, what)) return fail(what);
        parsed.SetValueOf(kRoot, keyPath, value.name, value.type, std::move(value.data));
    }
    if (continuing) return fail("the file ends inside a value");
    // Blank lines alone are an empty file; comments alone are not a registry file.
    if (!header && comments) return fail("the file holds only comments");
    out = std::move(parsed.Root(kRoot));
    return true;
}


KeyScanner::KeyScanner(const std::string& rootName, const std::string& keyPath)
    : rootLower_(LowerAscii(rootName)), key_(KeyPath(keyPath))
{
}

void KeyScanner::Keep(const char* from, const char* to, std::size_t fileOffset)
{
    if (from >= to) return;
    runs_.push_back({text_.size(), fileOffset});
    text_.append(from, to);
    if (text_.back() != '\n') text_ += '\n';
}

namespace {

// The start of the first line at or after p (a line's start) whose first character other than
// blanks is '[': a key line. Looks only at the '[' characters, which are rare elsewhere.
const char* NextKeyLine(const char* p, const char* end)
{
    for (const char* q = p;;) {
        const char* bracket = static_cast<const char*>(std::memchr(q, '[', std::size_t(end - q)));
        if (bracket == nullptr) return end;
        const char* start = bracket;
        while (start > p && (start[-1] == ' ' || start[-1] == '\t' || start[-1] == '\r')) --start;
        if (start == p || start[-1] == '\n') return start;
        q = bracket + 1;
    }
}

const char* LineEnd(const char* p, const char* end)
{
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
    return nl ? nl : end;
}

}  // namespace

void KeyScanner::Feed(const char* block, std::size_t size, std::size_t fileOffset)
{
    const char* p = block;
    const char* const end = block + size;
    auto offset = [&](const char* at) { return fileOffset + std::size_t(at - block); };
    while (p < end) {
        if (!header_) {
            // The header, and the comments and blank lines before it, go as they are.
            const char* lineEnd = LineEnd(p, end);
            const char* first = p;
            // The reader drops a mark at the text's start: the line after it is what tells.
            if (offset(p) == 0 && lineEnd - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) first += 3;
            while (first < lineEnd && (*first == ' ' || *first == '\t' || *first == '\r')) ++first;
            Keep(p, lineEnd < end ? lineEnd + 1 : end, offset(p));
            header_ = first < lineEnd && *first != ';';
            p = lineEnd < end ? lineEnd + 1 : end;
            continue;
        }
        const char* keyLine = NextKeyLine(p, end);
        if (inKey_) Keep(p, keyLine, offset(p));
        if (keyLine == end) break;
        const char* lineEnd = LineEnd(keyLine, end);
        const char* first = keyLine;
        while (*first != '[') ++first;
        inKey_ = IsKeyOrBelow(first, lineEnd);
        if (inKey_) Keep(keyLine, lineEnd < end ? lineEnd + 1 : end, offset(keyLine));
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

// Whether a key line [first, end) names the key or a key below it, as the parser reads the path
// (root compared without case, separators at the path's ends ignored); no allocation, as it
// runs for every key line of the file.
bool KeyScanner::IsKeyOrBelow(const char* first, const char* end) const
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    while (end > first && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
    if (end - first < 2 || *first != '[' || end[-1] != ']') return false;
    const char* p = first + 1;
    const char* const stop = end - 1;
    if (std::size_t(stop - p) < rootLower_.size()) return false;
    // Most key lines are other keys: with the one separator that a path usually has, the key's
    // last character already tells them apart.
    const std::size_t length = std::size_t(stop - p), last = rootLower_.size() + 1 + key_.size();
    if (!key_.empty() && length > rootLower_.size() + 1 && p[rootLower_.size() + 1] != '\\' &&
        (length < last || lower(p[last - 1]) != key_.back()))
        return false;
    for (char c : rootLower_)
        if (lower(*p++) != c) return false;
    if (p == stop || *p != '\\') return false;
    while (p < stop && *p == '\\') ++p;
    for (char c : key_) {
        if (p == stop || lower(*p) != c) return false;
        ++p;
    }
    // The key itself, perhaps with separators after it, or a key below it.
    return p == stop || *p == '\\';
}

std::vector<std::size_t> KeyScanner::LineOffsets() const
{
    std::vector<std::size_t> offsets;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const std::size_t stop = r + 1 < runs_.size() ? runs_[r + 1].textStart : text_.size();
        for (std::size_t at = runs_[r].textStart; at < stop;) {
            offsets.push_back(runs_[r].fileStart + (at - runs_[r].textStart));
            const std::size_t nl = text_.find('\n', at);
            at = nl == std::string::npos ? stop : nl + 1;
        }
    }
    return offsets;
}

std::vector<int> LineNumbersAt(const char* text, std::size_t size, const std::vector<std::size_t>& offsets)
{
    std::vector<int> lines;
    int line = 1;
    std::size_t at = 0;
    for (std::size_t offset : offsets) {
        for (; at < offset && at < size; ++at) line += text[at] == '\n';
        lines.push_back(line);
    }
    return lines;
}

std::string KeySection(const char* text, std::size_t size, const std::string& rootName, const std::string& keyPath,
                       std::vector<int>& lines)
{
    KeyScanner scanner(rootName, keyPath);
    scanner.Feed(text, size, 0);
    lines = LineNumbersAt(text, size, scanner.LineOffsets());
    return scanner.Text();
}

std::string FormatRegFile(const RegRoot& root, const std::string& rootName, bool regedit4)
{
    std::string out = regedit4 ? "REGEDIT4\n" : "Windows Registry Editor Version 5.00\n";
    for (const auto& [lower, key] : root) {
        out += "\n[" + rootName + "\\" + key.path + "]\n";
        for (const auto& [lowerName, v] : key.values) {
            out += v.name.empty() ? "@" : Quote(v.name);
            out += "=";
            const bool plainText = v.type == kRegSz && !v.data.empty() && v.data.back() == 0 &&
                                   std::find(v.data.begin(), v.data.end() - 1, 0) == v.data.end() - 1 &&
                                   std::find(v.data.begin(), v.data.end(), '\n') == v.data.end();
            if (plainText) {
                out += Quote(std::string(v.data.begin(), v.data.end() - 1));
            } else if (v.type == kRegDword && v.data.size() == 4) {
                char buf[16];
                std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | unsigned(v.data[3]) << 24));
                out += buf;
            } else {
                char buf[16];
                if (v.type == kRegBinary) out += "hex:";
                else {
                    std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
                    out += buf;
                }
                const std::vector<std::uint8_t> data = !regedit4 && IsStringType(v.type) ? Utf16FromNarrow(v.data) : v.data;
                // 24 bytes a line, as "xx," makes 72 characters, keeps the lines within the 80
                // columns that the registry editor's own exports keep to.
                for (std::size_t i = 0; i < data.size(); ++i) {
                    std::snprintf(buf, sizeof buf, "%02x", data[i]);
                    out += buf;
                    if (i + 1 < data.size()) out += (i % 24 == 23) ? ",\\\n  " : ",";
                }
            }
            out += "\n";
        }
    }
    return out;
}

}  // namespace platform
