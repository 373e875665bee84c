// The .reg reader on any bytes: it reads them or refuses them, the same fed whole or in blocks
// (as a file is read in windows); a lookup, which reads one key's lines, gives that key as the
// whole file has it whenever the whole file reads; and a write of one value, whenever a lookup of
// its key reads, gives a file whose key reads as before with that value set (and, where the whole
// file reads, the whole registry so) and that holds every byte of the old one but the value's own
// lines (a key it lacked goes at its end).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/RegFile.h"

namespace {

using namespace platform;

const std::string kRoot = "HKEY_CURRENT_USER";

// The text of bytes, decoded in two blocks cut at cut; false when they are not text.
bool Decode(const std::string& bytes, std::size_t cut, std::string& text, bool& utf16)
{
    RegTextDecoder decoder;
    std::string_view part;
    text.clear();
    if (!decoder.Feed(bytes.data(), cut, part)) return false;
    text.append(part);
    if (!decoder.Feed(bytes.data() + cut, bytes.size() - cut, part)) return false;
    text.append(part);
    if (!decoder.Finish(part)) return false;
    text.append(part);
    utf16 = decoder.Utf16();
    return true;
}

// The text without the lines of one value of one key, as the reader gives them.
std::string WithoutValue(const std::string& text, const std::string& keyPath, const std::string& name)
{
    std::string out;
    bool inKey = false;
    RegReader* self = nullptr;
    RegReader reader(kRoot, [&](const RegEntry& e) -> std::string {
        if (e.kind == RegEntry::Kind::Key) inKey = KeyPath(e.keyPath) == KeyPath(keyPath);
        RegValue v;
        std::string what;
        if (e.kind == RegEntry::Kind::Value && inKey && ParseValueLine(e.text, self->Unicode(), v, what) &&
            LowerAscii(v.name) == LowerAscii(name))
            return {};
        out.append(e.raw);
        return {};
    });
    self = &reader;
    if (!reader.Feed(text.data(), text.size()) || !reader.Finish()) __builtin_trap();
    return out;
}

void ExpectLookupAsWhole(const std::string& text, const RegRoot& root, const std::string& path, std::size_t cut)
{
    RegRoot part;
    std::string error;
    if (!ParseRegFile(text, kRoot, part, error, &path)) __builtin_trap();
    const std::string lower = KeyPath(path);
    const auto whole = root.find(lower);
    const auto found = part.find(lower);
    if ((whole == root.end()) != (found == part.end())) __builtin_trap();
    if (found != part.end() && !(found->second == whole->second)) __builtin_trap();
    // Fed in two blocks, as a lookup reads a file in windows.
    RegLoader loader(kRoot, &path);
    if (!loader.Feed(text.data(), cut) || !loader.Feed(text.data() + cut, text.size() - cut) || !loader.Finish()) __builtin_trap();
    if (!(loader.Root() == part)) __builtin_trap();
}

// The keys that the file's key lines name (a few at most).
std::vector<std::string> NamedKeys(const std::string& text)
{
    std::vector<std::string> keys;
    const std::string prefix = "[" + kRoot + "\\";
    for (std::size_t at = text.find(prefix); at != std::string::npos && keys.size() < 6; at = text.find(prefix, at + 1)) {
        const std::size_t close = text.find(']', at);
        if (close != std::string::npos && close < text.find('\n', at)) keys.push_back(text.substr(at + prefix.size(), close - at - prefix.size()));
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::uint8_t pick = data[size - 1];
    std::string text, again;
    bool utf16 = false, utf16Again = false;
    const bool decoded = Decode(bytes, 0, text, utf16);
    if (decoded != Decode(bytes, pick % (size + 1), again, utf16Again)) __builtin_trap();
    if (!decoded) return 0;
    if (again != text) __builtin_trap();
    const std::size_t cut = text.empty() ? 0 : pick % text.size();

    RegRoot root;
    std::string error;
    const bool reads = ParseRegFile(text, kRoot, root, error);
    std::vector<std::string> keys = NamedKeys(text);
    // A lookup reads its key's lines alone: when the whole file reads, it reads them alike.
    if (reads) {
        for (const auto& path : keys) {
            ExpectLookupAsWhole(text, root, path, cut);
            if (const auto parent = path.rfind('\\'); parent != std::string::npos) ExpectLookupAsWhole(text, root, path.substr(0, parent), cut);
        }
        ExpectLookupAsWhole(text, root, "Software\\Missing", cut);
    }

    // A write of one value, named and made of the input's last bytes, into a key the file names or one it lacks.
    const std::string keyPath = keys.empty() || pick % 4 == 0 ? std::string("Software\\Fuzz") : keys[pick % keys.size()];
    const std::string tail = bytes.substr(size - std::min<std::size_t>(size, 6));
    const std::uint32_t types[] = {kRegSz, kRegDword, kRegBinary, kRegExpandSz, kRegMultiSz, kRegSz};
    RegValue value{pick & 8 ? std::string() : std::string("Name") + char('A' + pick % 7), types[pick % 6], {tail.begin(), tail.end()}};
    if (value.type == kRegDword) value.data.resize(4);
    if (pick & 16) value.data.push_back(0);
    // A write sees what a lookup of its key sees: a file whose key reads is never damaged to it,
    // and another key's damage is not its to see.
    RegRoot keyRoot;
    std::string keyError;
    const bool keyReads = ParseRegFile(text, kRoot, keyRoot, keyError, &keyPath);
    std::string written;
    if (!WriteRegValue(text, utf16, kRoot, keyPath, value, written, error)) {
        if (keyReads && error.compare(0, 5, "line ") == 0) __builtin_trap();
        return 0;
    }
    // Surveyed in blocks and edited in other blocks, as a file is streamed through, it is the same.
    RegValueWriter writer(kRoot, keyPath, value);
    std::string streamed;
    if (!writer.Survey(text.data(), cut) || !writer.Survey(text.data() + cut, text.size() - cut) || !writer.FinishSurvey() ||
        !writer.Fits(utf16))
        __builtin_trap();
    RegEditor editor(writer.Edits());
    const std::size_t other = text.empty() ? 0 : (std::size_t(size > 1 ? data[size - 2] : 0) * 251 + cut) % text.size();
    editor.Feed(std::string_view(text).substr(0, other), streamed);
    editor.Feed(std::string_view(text).substr(other), streamed);
    editor.Finish(streamed);
    if (streamed != written) __builtin_trap();
    // Its key reads as before with the value set.
    if (keyReads) {
        RegRoot rereadKey;
        if (!ParseRegFile(written, kRoot, rereadKey, keyError, &keyPath)) __builtin_trap();
        MemoryRegistry expectedKey;
        expectedKey.Root(1) = keyRoot;
        expectedKey.SetValueOf(1, keyPath, value.name, value.type, value.data);
        if (!(expectedKey.Root(1) == rereadKey)) __builtin_trap();
    }
    if (!reads) return 0;
    // A UTF-16 file holds the new text.
    std::string encoded;
    if (utf16 && !AppendUtf16(written, encoded, false)) __builtin_trap();
    // It reads as the old registry with the value set.
    RegRoot reread;
    if (!ParseRegFile(written, kRoot, reread, error)) __builtin_trap();
    MemoryRegistry expected;
    expected.Root(1) = root;
    expected.SetValueOf(1, keyPath, value.name, value.type, value.data);
    if (!(expected.Root(1) == reread)) __builtin_trap();
    // Every byte but the value's own lines is kept; a key the file lacked goes at its end.
    const std::string before = WithoutValue(text, keyPath, value.name), after = WithoutValue(written, keyPath, value.name);
    if (after == before) return 0;
    if (after.compare(0, before.size(), before) != 0) __builtin_trap();
    const std::string added = after.substr(before.size());
    const auto first = keyPath.find_first_not_of('\\');
    const std::string trimmed = keyPath.substr(first, keyPath.find_last_not_of('\\') - first + 1);
    for (const char* form : {"\n", "\r\n"}) {
        const std::string eol = form, key = "[" + kRoot + "\\" + trimmed + "]" + eol, header = "Windows Registry Editor Version 5.00" + eol;
        for (const std::string& expectedTail : {eol, eol + key, eol + eol + key, header + eol + key, eol + header + eol + key})
            if (added == expectedTail) return 0;
    }
    __builtin_trap();
}
