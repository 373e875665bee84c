// The .reg reader on any bytes: it reads them or refuses them; what it reads, written back in
// the file's own form, reads back as the same registry; and the one-key scanner of a lookup
// follows the reader's grammar: whenever the whole file reads, the lines the scanner keeps for a
// key (fed whole or in blocks, as a file is read) read too and give that key exactly as the
// whole file has it. (Damage the scanner finds is therefore damage of the whole file; damage
// elsewhere in the file is not the lookup's to see.) And the other way: when the whole file is
// damaged at a line that a key's lines hold, the key's lines are damaged at that same line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/posix/RegFile.h"

namespace {

using namespace platform;

void ExpectKeyAsWhole(const std::string& text, const RegRoot& root, const std::string& path, std::size_t split)
{
    std::vector<int> lines;
    const std::string section = KeySection(text.data(), text.size(), "HKEY_CURRENT_USER", path, lines);
    RegRoot part;
    std::string error;
    if (!ParseRegFile(section, "HKEY_CURRENT_USER", part, error, nullptr, &lines)) __builtin_trap();
    const std::string lower = KeyPath(path);
    const auto whole = root.find(lower);
    const auto found = part.find(lower);
    if ((whole == root.end()) != (found == part.end())) __builtin_trap();
    if (found != part.end() && !(found->second == whole->second)) __builtin_trap();
    // Fed in two blocks of whole lines, as a lookup reads a file in windows.
    const std::size_t cut = text.find('\n', split);
    if (cut == std::string::npos) return;
    KeyScanner scanner("HKEY_CURRENT_USER", path);
    scanner.Feed(text.data(), cut + 1, 0);
    scanner.Feed(text.data() + cut + 1, text.size() - cut - 1, cut + 1);
    if (scanner.Text() != section) __builtin_trap();
}

// The line a reader's error names, or 0.
int ErrorLine(const std::string& error)
{
    if (error.compare(0, 5, "line ") != 0) return 0;
    return std::atoi(error.c_str() + 5);
}

// Damage of the whole file that lies in a key's lines is damage for its lookup too, at the same
// line: a lookup never reads a key that the whole file refuses there.
void ExpectDamageSeen(const std::string& text, int damaged, const std::string& path)
{
    std::vector<int> lines;
    const std::string section = KeySection(text.data(), text.size(), "HKEY_CURRENT_USER", path, lines);
    bool inSection = false;
    for (int line : lines) inSection = inSection || line == damaged;
    if (!inSection) return;
    RegRoot part;
    std::string error;
    if (ParseRegFile(section, "HKEY_CURRENT_USER", part, error, nullptr, &lines) || ErrorLine(error) != damaged) __builtin_trap();
}

// The key paths that the file's key lines name under HKEY_CURRENT_USER (a few at most).
std::vector<std::string> NamedKeys(const std::string& text)
{
    std::vector<std::string> keys;
    const std::string prefix = "[HKEY_CURRENT_USER\\";
    for (std::size_t at = text.find(prefix); at != std::string::npos && keys.size() < 8; at = text.find(prefix, at + 1)) {
        const std::size_t close = text.find(']', at);
        const std::size_t end = text.find('\n', at);
        if (close == std::string::npos || close > end) continue;
        keys.push_back(text.substr(at + prefix.size(), close - at - prefix.size()));
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text, error;
    RegFileForm form;
    if (!DecodeRegFile(bytes, text, form, error)) return 0;
    if (form.encoding == RegFileForm::Encoding::Utf16Le && size > 2) {
        // Decoded in two blocks, as a lookup reads a file, it is the same text.
        const std::size_t cut = 2 + (data[size - 1] % (size - 2));
        Utf16Decoder decoder;
        std::string streamed;
        if (!decoder.Feed(bytes.data() + 2, cut - 2, streamed) || !decoder.Feed(bytes.data() + cut, size - cut, streamed) ||
            !decoder.Finish() || streamed != text)
            __builtin_trap();
    }
    RegRoot root;
    if (!ParseRegFile(text, "HKEY_CURRENT_USER", root, error, &form.regedit4)) {
        if (const int damaged = ErrorLine(error); damaged > 0)
            for (const auto& path : NamedKeys(text)) ExpectDamageSeen(text, damaged, path);
        return 0;
    }
    std::string written;
    if (!EncodeRegFile(FormatRegFile(root, "HKEY_CURRENT_USER", form.regedit4), form, written)) {
        // Only a UTF-16 file can refuse, and only text that did not come from UTF-16.
        if (form.encoding != RegFileForm::Encoding::Utf16Le) __builtin_trap();
        return 0;
    }
    std::string again;
    RegFileForm againForm;
    RegRoot reread;
    if (!DecodeRegFile(written, again, againForm, error) || !ParseRegFile(again, "HKEY_CURRENT_USER", reread, error)) __builtin_trap();
    if (!(reread == root) || againForm.encoding != form.encoding) __builtin_trap();
    // Every key (a few at most), a key above one, and a key the file does not hold.
    int checked = 0;
    for (const auto& [lower, key] : root) {
        if (++checked > 8) break;
        ExpectKeyAsWhole(text, root, key.path, text.size() / 2);
        const auto parent = key.path.rfind('\\');
        if (parent != std::string::npos) ExpectKeyAsWhole(text, root, key.path.substr(0, parent), text.size() / 3);
    }
    ExpectKeyAsWhole(text, root, "Software\\Missing", text.size() / 2);
    return 0;
}
