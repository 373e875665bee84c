#include "RegFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>


namespace platform {

namespace {

constexpr std::string_view kUnicodeHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kNarrowHeader = "REGEDIT4";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

void AppendUtf8(std::uint32_t c, std::string& out)
{
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) out += {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else out += {char(0xF0 | c >> 18), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
}

bool IsStringType(std::uint32_t type) { return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz; }
bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// What a message quotes of a line: enough to find it, never a whole damaged file.
std::string Clip(std::string_view s)
{
    constexpr std::size_t kMost = 80;
    return s.size() <= kMost ? std::string(s) : std::string(s.substr(0, kMost)) + "...";
}

// "text" with \\ and \" escapes; pos is at the opening quote and ends past the closing one.
bool QuotedString(std::string_view s, std::size_t& pos, std::string& out)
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

std::string Quote(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool HexBytes(std::string_view t, std::vector<std::uint8_t>& out)
{
    out.clear();
    t = Trim(t);
    if (t.empty()) return true;
    for (std::size_t pos = 0;;) {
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
bool ParseData(std::string_view t, bool unicode, std::uint32_t& type, std::vector<std::uint8_t>& data)
{
    t = Trim(t);
    if (!t.empty() && t[0] == '"') {
        std::size_t pos = 0;
        std::string s;
        if (!QuotedString(t, pos, s) || pos != t.size()) return false;
        type = kRegSz;
        data.assign(s.begin(), s.end());
        data.push_back(0);
        return true;
    }
    if (t.substr(0, 6) == "dword:") {
        const std::string_view digits = t.substr(6);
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
    if (t.substr(0, 4) == "hex:") {
        type = kRegBinary;
        return HexBytes(t.substr(4), data);
    }
    if (t.substr(0, 4) != "hex(") return false;
    const auto close = t.find("):", 4);
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    std::uint32_t v = 0;
    for (std::size_t i = 4; i < close; ++i) {
        if (!IsHex(t[i])) return false;
        v = v * 16 + static_cast<std::uint32_t>(HexValue(t[i]));
    }
    type = v;
    if (!HexBytes(t.substr(close + 2), data)) return false;
    if (unicode && IsStringType(type)) {
        std::string narrow;
        Utf16Decoder decoder(true);
        decoder.Feed(reinterpret_cast<const char*>(data.data()), data.size(), narrow);
        decoder.Finish(narrow);
        data.assign(narrow.begin(), narrow.end());
    }
    return true;
}

// The ASCII units at the start of units UTF-16LE units, whole blocks of 32 of them, narrowed into
// out; how many. A loop compilers vectorize, as CountLineFeeds.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("tree-vectorize")]]
#endif
std::size_t NarrowAscii(const std::uint8_t* p, std::size_t units, char* out)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "units are read in the machine's order");
    std::size_t n = 0;
    for (; units - n >= 32; n += 32) {
        std::uint16_t block[32], any = 0;
        std::memcpy(block, p + 2 * n, sizeof block);
        for (const std::uint16_t unit : block) any = std::uint16_t(any | unit);
        if ((any & 0xFF80) != 0) break;
        for (int i = 0; i < 32; ++i) out[n + std::size_t(i)] = char(block[i]);
    }
    return n;
}

// The first line in [from, end) whose first character other than blanks is '[': a key line. Only
// the '[' characters are looked at, which are rare elsewhere. Null where there is none.
const char* KeyLineIn(const char* from, const char* end)
{
    for (const char* q = from;;) {
        const char* bracket = static_cast<const char*>(std::memchr(q, '[', std::size_t(end - q)));
        if (bracket == nullptr) return nullptr;
        const char* s = bracket;
        while (s > from && IsBlank(s[-1])) --s;
        if (s == from || s[-1] == '\n') return s;
        q = bracket + 1;
    }
}

}  // namespace

// Counted in bytes 255 at a time, a loop compilers vectorize (GCC at -O2 only when told to).
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("tree-vectorize")]]
#endif
std::size_t CountLineFeeds(const char* p, const char* end)
{
    std::size_t n = 0;
    for (; end - p >= 255; p += 255) {
        unsigned char some = 0;
        for (int i = 0; i < 255; ++i) some = static_cast<unsigned char>(some + (p[i] == '\n'));
        n += some;
    }
    return n + std::size_t(std::count(p, end, '\n'));
}

std::size_t Utf8Length(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = p[0];
    if (b < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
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

bool AppendUtf16(std::string_view text, std::string& out, bool narrow)
{
    auto unit = [&](std::uint32_t u) { out += {char(u & 0xFF), char(u >> 8)}; };
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {  // most of a registry file
            unit(*p++);
            continue;
        }
        const std::size_t length = Utf8Length(p, end);
        if (length == 0) {
            if (!narrow) return false;
            unit(0xDC00 + *p++);
            continue;
        }
        std::uint32_t c = length == 2 ? (p[0] & 0x1F) : length == 3 ? (p[0] & 0x0F) : (p[0] & 0x07);
        for (std::size_t k = 1; k < length; ++k) c = c << 6 | (p[k] & 0x3F);
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        p += length;
    }
    return true;
}

bool Utf16Decoder::Unit(std::uint32_t c, std::string& out)
{
    if (notAscii_ == std::string::npos) notAscii_ = out.size();
    const bool low = c >= 0xDC00 && c < 0xE000;
    if (high_ != 0) {
        const std::uint32_t high = high_;
        high_ = 0;
        if (low) {
            AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (c - 0xDC00), out);
            return true;
        }
        if (!narrow_) {
            error_ = "it is UTF-16 text with a broken surrogate pair";
            return false;
        }
        out += '?';
    }
    if (c >= 0xD800 && c < 0xDC00) {
        high_ = c;
        return true;
    }
    if (low) {
        if (!narrow_) {
            error_ = "it is UTF-16 text with a broken surrogate pair";
            return false;
        }
        out += c < 0xDD00 && c >= 0xDC80 ? char(c - 0xDC00) : '?';
        return true;
    }
    AppendUtf8(c, out);
    return true;
}

bool Utf16Decoder::Feed(const char* block, std::size_t size, std::string& out)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(block);
    const auto* const end = p + size;
    out.reserve(out.size() + size / 2 + 1);  // room for ASCII text at once, not grown again and again
    if (oddByte_ >= 0 && p < end) {
        const std::uint32_t unit = std::uint32_t(oddByte_) | std::uint32_t(*p++) << 8;
        oddByte_ = -1;
        if (unit < 0x80 && high_ == 0) out += char(unit);
        else if (!Unit(unit, out)) return false;
    }
    while (end - p >= 2) {
        // Runs of ASCII (most of a registry file) go 32 units at a step.
        char narrowed[4096];
        for (std::size_t n; high_ == 0 && (n = NarrowAscii(p, std::min(std::size_t(end - p) / 2, sizeof narrowed), narrowed)) > 0; p += 2 * n)
            out.append(narrowed, n);
        for (int i = 0; i < 32 && end - p >= 2; ++i, p += 2) {
            const std::uint32_t unit = p[0] | std::uint32_t(p[1]) << 8;
            if (unit < 0x80 && high_ == 0) out += char(unit);
            else if (!Unit(unit, out)) return false;
        }
    }
    if (p < end) oddByte_ = *p;
    return true;
}

bool Utf16Decoder::Finish(std::string& out)
{
    if (narrow_) {
        if (high_ != 0) out += '?';
        high_ = 0;
        return true;
    }
    if (oddByte_ >= 0) error_ = "it is UTF-16 text with an odd number of bytes";
    else if (high_ != 0) error_ = "it is UTF-16 text with a broken surrogate pair";
    return error_.empty();
}

bool RegTextDecoder::Feed(const char* bytes, std::size_t size, std::string_view& text)
{
    text = {};
    if (size == 0) return true;
    if (!started_) {
        // The mark is told by three bytes; a first block that holds them is read where it lies.
        if (!head_.empty() || size < 3) head_.append(bytes, size);
        const std::string_view head = head_.empty() ? std::string_view(bytes, size) : std::string_view(head_);
        if (head.size() < 3) return true;
        started_ = true;
        if (head.substr(0, 2) == "\xFE\xFF") {
            error_ = "it is UTF-16 big-endian text, which the registry editor never writes";
            return false;
        }
        mark_ = head.substr(0, 2) == "\xFF\xFE" ? head.substr(0, 2) : head.substr(0, 3) == kUtf8Mark ? head.substr(0, 3) : "";
        return Decode(head.data() + mark_.size(), head.size() - mark_.size(), text);
    }
    head_.clear();
    return Decode(bytes, size, text);
}

bool RegTextDecoder::Finish(std::string_view& text)
{
    text = {};
    if (!started_) {  // fewer than three bytes in all
        started_ = true;
        if (head_.size() == 2 && head_ == "\xFE\xFF") {
            error_ = "it is UTF-16 big-endian text, which the registry editor never writes";
            return false;
        }
        mark_ = head_.size() == 2 && head_ == "\xFF\xFE" ? head_ : "";
        if (!Decode(head_.data() + mark_.size(), head_.size() - mark_.size(), text)) return false;
    }
    std::string rest;
    if (Utf16() && !utf16_.Finish(rest)) {
        error_ = utf16_.Error();
        return false;
    }
    return true;
}

bool RegTextDecoder::Decode(const char* bytes, std::size_t size, std::string_view& text)
{
    bytes_ += size;
    if (!Utf16()) {
        text = {bytes, size};
        text_size_ += size;
        return true;
    }
    text_.clear();
    if (!utf16_.Feed(bytes, size, text_)) {
        error_ = utf16_.Error();
        return false;
    }
    if (ascii_ == std::string::npos && utf16_.NotAscii() != std::string::npos) ascii_ = text_size_ + utf16_.NotAscii();
    text_size_ += text_.size();
    text = text_;
    return true;
}

std::size_t RegTextDecoder::ByteOf(std::size_t text) const
{
    if (text == text_size_) return mark_.size() + bytes_;
    if (!Utf16()) return mark_.size() + text;
    return text <= std::min(ascii_, text_size_) ? mark_.size() + 2 * text : std::string::npos;
}

bool RegReader::Feed(const char* text, std::size_t size)
{
    if (failed_ || size == 0) return !failed_;
    fed_ += size;
    // The lines of the block are read where they lie; only a line cut at a block's end, or a value
    // that goes on past it, is carried over (copied). base_: where the text read from begins.
    auto keepFrom = [&](const char* base, std::size_t length) {
        if (base == carry_.data()) carry_.erase(0, entryStart_);
        else carry_.assign(base + entryStart_, base + length);
        base_ += entryStart_;
        pos_ -= entryStart_;
        entryStart_ = 0;
    };
    if (!carry_.empty()) {
        const char* feed = static_cast<const char*>(std::memchr(text, '\n', size));
        if (feed == nullptr && !skipping_) {  // the cut line goes on: nothing more to read yet
            carry_.append(text, size);
            return true;
        }
        const std::size_t head = feed ? std::size_t(feed - text) + 1 : size;
        carry_.append(text, head);
        Lines(carry_.data(), carry_.size(), false);
        if (failed_) return false;
        keepFrom(carry_.data(), carry_.size());
        text += head;
        size -= head;
        if (!carry_.empty()) {  // a value that goes on: carried whole until it ends
            carry_.append(text, size);
            Lines(carry_.data(), carry_.size(), false);
            if (failed_) return false;
            keepFrom(carry_.data(), carry_.size());
            return true;
        }
    }
    pos_ = entryStart_ = 0;
    base_ = fed_ - size;
    Lines(text, size, false);
    if (failed_) return false;
    keepFrom(text, size);
    return true;
}

bool RegReader::Finish()
{
    if (failed_) return false;
    pos_ -= entryStart_;
    entryStart_ = 0;
    Lines(carry_.data(), carry_.size(), true);
    carry_.clear();
    if (failed_) return false;
    if (continuing_) return Fail(entryLine_, "the file ends inside a value");
    // Blank lines alone are an empty file; comments alone are not a registry file.
    if (!header_ && comments_) return Fail(lastLine_, "the file holds only comments");
    return true;
}

bool RegReader::Fail(int line, const std::string& what)
{
    if (!linesKnown_) line = lineAt_(base_ + entryStart_);
    error_ = "line " + std::to_string(line) + ": " + what;
    failed_ = true;
    return false;
}

// Lines passed over, counted only where they cannot be counted later.
void RegReader::Count(const char* from, const char* to)
{
    linesKnown_ = linesKnown_ && !lineAt_;
    if (linesKnown_) line_ += int(CountLineFeeds(from, to));
}

// The lines of [base + pos_, base + size): a line cut at the end waits for the next block, and
// so does a value that goes on, from its first line (entryStart_).
std::size_t RegReader::Lines(const char* base, std::size_t size, bool last)
{
    while (pos_ < size && !failed_) {
        if (skipping_) {
            if (!Skip(base, size, last)) break;
            continue;
        }
        const char* nl = static_cast<const char*>(std::memchr(base + pos_, '\n', size - pos_));
        if (nl == nullptr && !last) break;
        const std::size_t end = nl ? std::size_t(nl - base) + 1 : size;
        if (!Line(base, pos_, end)) break;
        pos_ = end;
        if (nl) ++line_;
        if (!continuing_) entryStart_ = pos_;
    }
    return pos_;
}

// Passes over a skipped key's lines, up to the next key line; false where the text ends first.
bool RegReader::Skip(const char* base, std::size_t size, bool last)
{
    const char* const from = base + pos_;
    const char* const end = base + size;
    if (skipLine_) {  // the rest of a line that is no key line
        const char* feed = static_cast<const char*>(std::memchr(from, '\n', std::size_t(end - from)));
        pos_ = entryStart_ = feed ? std::size_t(feed - base) + 1 : size;
        if (feed == nullptr) return false;
        line_ += linesKnown_;
        skipLine_ = false;
        return true;
    }
    if (const char* start = KeyLineIn(from, end)) {
        Count(from, start);
        pos_ = entryStart_ = std::size_t(start - base);
        skipping_ = false;
        return true;
    }
    // Every whole line passed over; one cut at the end is carried only while it may still become
    // a key line (blanks so far), and passed over to its end otherwise.
    const char* lastFeed = last ? nullptr : static_cast<const char*>(memrchr(from, '\n', std::size_t(end - from)));
    const char* stop = last ? end : lastFeed ? lastFeed + 1 : from;
    Count(from, stop);
    const char* first = stop;
    while (first < end && IsBlank(*first)) ++first;
    if (first < end) {
        skipLine_ = !last;
        stop = end;
    }
    pos_ = entryStart_ = std::size_t(stop - base);
    return false;
}

bool RegReader::Line(const char* base, std::size_t start, std::size_t end)
{
    const char* s = base + start;
    const char* e = base + end;
    lastLine_ = line_;
    if (e > s && e[-1] == '\n') {
        --e;
        if (!sawLineEnd_) crlf_ = e > s && e[-1] == '\r';
        sawLineEnd_ = true;
    }
    // The encoding's mark is gone; the reader drops one more at the text's start.
    if (first_ && std::string_view(s, std::size_t(e - s)).substr(0, 3) == kUtf8Mark) s += 3;
    first_ = false;
    const std::string_view piece = Trim({s, std::size_t(e - s)});
    if (!continuing_) {
        entryStart_ = start;
        entryLine_ = line_;
        joined_.clear();
    }
    if (!header_) {
        if (piece.empty()) return Emit(RegEntry::Kind::Blank, base, end, piece);
        comments_ = true;
        if (piece[0] == ';') return Emit(RegEntry::Kind::Comment, base, end, piece);
        unicode_ = piece == kUnicodeHeader;
        if (!unicode_ && piece != kNarrowHeader)
            return Fail(line_, "the file does not begin with \"" + std::string(kUnicodeHeader) + "\" or \"" + std::string(kNarrowHeader) + "\"");
        header_ = true;
        return Emit(RegEntry::Kind::Header, base, end, piece);
    }
    const bool keyLine = !piece.empty() && piece[0] == '[';
    if (keyLine && continuing_) return Fail(entryLine_, "a value goes on into a key line");
    if (!keyLine && !piece.empty() && piece.back() == '\\' && piece[0] != ';') {
        joined_.append(piece.data(), piece.size() - 1);
        continuing_ = true;
        return true;
    }
    std::string_view text = piece;
    if (continuing_) {
        joined_.append(piece);
        text = joined_;
        continuing_ = false;
    }
    if (text.empty()) return Emit(RegEntry::Kind::Blank, base, end, text);
    if (text[0] == ';') return Emit(RegEntry::Kind::Comment, base, end, text);
    if (!keyLine) {
        if (!haveKey_) return Fail(entryLine_, "a value before the first key");
        return Emit(RegEntry::Kind::Value, base, end, text);
    }
    // A key line, "[ROOT\path]": separators at the path's ends name nothing, as the registry reads it.
    if (text.back() != ']') return Fail(line_, "a key line must end with ]");
    const std::string_view full = text.substr(1, text.size() - 2);
    const auto slash = full.find('\\');
    if (!EqualsLowerAscii(full.substr(0, slash), rootLower_)) return Fail(line_, "the key " + Clip(full) + " is not under " + rootName_);
    const std::string_view path = TrimSeparators(slash == std::string_view::npos ? std::string_view() : full.substr(slash + 1));
    if (path.empty() || path.find("\\\\") != std::string_view::npos) return Fail(line_, "the key " + Clip(full) + " has no valid name");
    haveKey_ = true;
    entry_.keyPath.assign(path);
    return Emit(RegEntry::Kind::Key, base, end, text);
}

bool RegReader::Emit(RegEntry::Kind kind, const char* base, std::size_t end, std::string_view text)
{
    entry_.kind = kind;
    entry_.line = entryLine_;
    entry_.raw = {base + entryStart_, end - entryStart_};
    entry_.offset = base_ + entryStart_;
    entry_.text = text;
    const std::string damage = sink_(entry_);
    return damage.empty() || Fail(entryLine_, damage);
}

bool ParseValueLine(std::string_view l, bool unicode, RegValue& value, std::string& what)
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

RegLoader::RegLoader(const std::string& rootName, const std::string* onlyKey)
    : only_(onlyKey != nullptr && !KeyPath(*onlyKey).empty()), key_(onlyKey ? KeyPath(*onlyKey) : std::string()),
      reader_(rootName, [this](const RegEntry& e) { return Take(e); })
{
}

std::string RegLoader::Take(const RegEntry& e)
{
    if (e.kind == RegEntry::Kind::Key) {
        // The key itself, or a key below it, whose being there makes it exist; compared without
        // making a string, as it runs for every key line of the file.
        const std::string_view path = e.keyPath;
        if (only_ && !((path.size() == key_.size() || (path.size() > key_.size() && path[key_.size()] == '\\')) &&
                       EqualsLowerAscii(path.substr(0, key_.size()), key_))) {
            reader_.SkipKey();
            return {};
        }
        keyPath_ = e.keyPath;
        parsed_.AddKey(kRoot, keyPath_);
    } else if (e.kind == RegEntry::Kind::Value) {
        RegValue value;
        std::string what;
        if (!ParseValueLine(e.text, reader_.Unicode(), value, what)) return what;
        parsed_.SetValueOf(kRoot, keyPath_, value.name, value.type, std::move(value.data));
    }
    return {};
}

std::function<int(std::size_t)> LinesOf(std::string_view text)
{
    return [text](std::size_t offset) { return 1 + int(CountLineFeeds(text.data(), text.data() + std::min(offset, text.size()))); };
}

bool ParseRegFile(std::string_view text, const std::string& rootName, RegRoot& out, std::string& error, const std::string* onlyKey)
{
    RegLoader loader(rootName, onlyKey);
    loader.CountLinesWith(LinesOf(text));
    if (!loader.Feed(text.data(), text.size()) || !loader.Finish()) {
        error = loader.Error();
        return false;
    }
    out = std::move(loader.Root());
    return true;
}

void RegEditor::Feed(std::string_view text, std::string& out)
{
    const std::size_t start = at_;
    at_ += text.size();
    for (std::size_t i = 0; i < text.size();) {
        if (start + i < skipTo_) {
            i = std::min(text.size(), skipTo_ - start);
        } else if (next_ < edits_.size() && edits_[next_].at <= start + i) {
            out += edits_[next_].text;
            skipTo_ = edits_[next_].at + edits_[next_].skip;
            ++next_;
        } else {
            const std::size_t stop = next_ < edits_.size() ? std::min(text.size(), edits_[next_].at - start) : text.size();
            out.append(text.substr(i, stop - i));
            i = stop;
        }
    }
}

void RegEditor::Finish(std::string& out)
{
    for (; next_ < edits_.size(); ++next_) out += edits_[next_].text;  // at the end
}

RegValueWriter::RegValueWriter(const std::string& rootName, std::string keyPath, RegValue value)
    : rootName_(rootName), keyLower_(KeyPath(keyPath)), nameLower_(LowerAscii(value.name)), value_(std::move(value)),
      reader_(rootName, [this](const RegEntry& e) { return Survey(e); })
{
    keyPath_ = TrimSeparators(keyPath);
}

bool RegValueWriter::Survey(const char* text, std::size_t size)
{
    size_ += size;
    if (size > 0) last_ = text[size - 1];
    return reader_.Feed(text, size) || (error_ = reader_.Error(), false);
}

std::string RegValueWriter::Survey(const RegEntry& e)
{
    if (e.kind == RegEntry::Kind::Key) {
        inKey_ = EqualsLowerAscii(e.keyPath, keyLower_);
        if (!inKey_) reader_.SkipKey();
    } else if (e.kind != RegEntry::Kind::Value || !inKey_) {
        return {};
    } else {
        RegValue v;
        std::string what;
        if (!ParseValueLine(e.text, reader_.Unicode(), v, what)) return what;
        if (EqualsLowerAscii(v.name, nameLower_)) own_.push_back(Own{e.offset, e.raw.size(), v.name, e.raw.back() == '\n'});
    }
    if (inKey_) {
        insertAt_ = e.offset + e.raw.size();
        insertLineEnd_ = e.raw.back() == '\n';
    }
    return {};
}

bool RegValueWriter::FinishSurvey()
{
    if (reader_.Finish()) return true;
    error_ = reader_.Error();
    return false;
}

bool RegValueWriter::Fits(bool utf16)
{
    utf16_ = utf16;
    std::string scratch;
    if (keyPath_.empty() || keyPath_.find("\\\\") != std::string::npos) {
        error_ = "a registry file holds values of named keys only";
        return false;
    }
    if (value_.name.find('\n') != std::string::npos || keyPath_.find('\n') != std::string::npos) {
        error_ = "a value's name or key holds a line break, which a registry file cannot hold";
        return false;
    }
    if (utf16_ && (!AppendUtf16(value_.name, scratch, false) || !AppendUtf16(keyPath_, scratch, false))) {
        error_ = "a value's name or key is not UTF-8 text, which a UTF-16 file must hold";
        return false;
    }
    return true;
}

std::vector<RegEdit> RegValueWriter::Edits() const
{
    const char* eol = reader_.LineEnd();
    std::vector<RegEdit> edits;
    for (const auto& own : own_) edits.push_back(RegEdit{own.at, own.size, ValueLine(own.name, own.lineEnd ? eol : "")});
    if (!own_.empty()) return edits;
    if (insertAt_ != std::size_t(-1)) return {RegEdit{insertAt_, 0, (insertLineEnd_ ? "" : eol) + ValueLine(value_.name, eol)}};
    // A key the file does not have: at its end, after a header when it has none.
    std::string text = size_ > 0 && last_ != '\n' ? eol : "";
    if (!reader_.Header()) text += std::string(kUnicodeHeader) + eol;
    text += eol + ("[" + rootName_ + "\\" + keyPath_ + "]") + eol + ValueLine(value_.name, eol);
    return {RegEdit{size_, 0, text}};
}

std::string RegValueWriter::ValueLine(const std::string& name, const char* lineEnd) const
{
    const bool unicode = !reader_.Header() || reader_.Unicode();
    const auto& data = value_.data;
    std::string out = name.empty() ? "@=" : Quote(name) + "=";
    std::string scratch;
    const bool plainText = value_.type == kRegSz && !data.empty() && data.back() == 0 &&
                           std::find(data.begin(), data.end() - 1, 0) == data.end() - 1 &&
                           std::find(data.begin(), data.end(), '\n') == data.end() &&
                           (!utf16_ || AppendUtf16({reinterpret_cast<const char*>(data.data()), data.size()}, scratch, false));
    char buf[16];
    if (plainText) {
        out += Quote({reinterpret_cast<const char*>(data.data()), data.size() - 1});
    } else if (value_.type == kRegDword && data.size() == 4) {
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(data[0] | data[1] << 8 | data[2] << 16 | unsigned(data[3]) << 24));
        out += buf;
    } else {
        if (value_.type == kRegBinary) out += "hex:";
        else {
            std::snprintf(buf, sizeof buf, "hex(%x):", value_.type);
            out += buf;
        }
        std::string bytes(data.begin(), data.end());
        if (unicode && IsStringType(value_.type)) {
            bytes.clear();
            AppendUtf16({reinterpret_cast<const char*>(data.data()), data.size()}, bytes, true);
        }
        // 24 bytes a line, as "xx," makes 72 characters, keeps the lines within the 80 columns
        // that the registry editor's own exports keep to.
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(buf, sizeof buf, "%02x", unsigned(std::uint8_t(bytes[i])));
            out += buf;
            if (i + 1 < bytes.size()) out += i % 24 == 23 ? std::string(",\\") + lineEnd + "  " : ",";
        }
    }
    return out + lineEnd;
}

bool WriteRegValue(std::string_view text, bool utf16, const std::string& rootName, const std::string& keyPath, const RegValue& value,
                   std::string& out, std::string& error)
{
    RegValueWriter writer(rootName, keyPath, value);
    writer.CountLinesWith(LinesOf(text));
    out.clear();
    const bool ok = writer.Survey(text.data(), text.size()) && writer.FinishSurvey() && writer.Fits(utf16);
    error = writer.Error();
    if (!ok) return false;
    RegEditor editor(writer.Edits());
    editor.Feed(text, out);
    editor.Finish(out);
    return true;
}

}  // namespace platform
