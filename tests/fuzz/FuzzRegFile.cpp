// The .reg reader on any bytes: it reads them or refuses them, and what it reads, written back in
// the file's own form, reads back as the same registry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/posix/RegFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace platform;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text, error;
    RegFileForm form;
    if (!DecodeRegFile(bytes, text, form, error)) return 0;
    RegRoot root;
    if (!ParseRegFile(text, "HKEY_CURRENT_USER", root, error, &form.regedit4)) return 0;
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
    // A lookup that reads only one key's lines finds that key as the whole file has it.
    if (!root.empty()) {
        const RegKey& key = root.begin()->second;
        std::vector<int> lines;
        const std::string section = KeySection(text.data(), text.size(), "HKEY_CURRENT_USER", key.path, lines);
        RegRoot part;
        if (!ParseRegFile(section, "HKEY_CURRENT_USER", part, error, nullptr, &lines)) __builtin_trap();
        const auto found = part.find(root.begin()->first);
        if (found == part.end() || !(found->second == key)) __builtin_trap();
    }
    return 0;
}
