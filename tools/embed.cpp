// Writes a C++ source with the resource table of programs that have no resource section:
//   embed OUTPUT.cpp TYPE NAME FILE [TYPE NAME FILE ...]
// A BITMAP resource is a bitmap file without its 14-byte file header, as a resource compiler
// stores it.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: embed OUTPUT.cpp TYPE NAME FILE ...\n");
        return 2;
    }
    std::string out = "#include \"platform/EmbeddedResources.h\"\n\nnamespace platform {\nnamespace {\n";
    std::string table;
    for (int i = 2; i < argc; i += 3) {
        const std::string type = argv[i], name = argv[i + 1], path = argv[i + 2];
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "embed: cannot read %s\n", path.c_str());
            return 1;
        }
        std::size_t skip = 0;
        if (type == "BITMAP") {
            if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') {
                std::fprintf(stderr, "embed: %s is not a bitmap file\n", path.c_str());
                return 1;
            }
            skip = 14;
        }
        const std::string var = "k" + name;
        out += "const std::uint8_t " + var + "[] = {";
        for (std::size_t b = skip; b < bytes.size(); ++b) {
            if ((b - skip) % 24 == 0) out += "\n";
            out += std::to_string(bytes[b]) + ",";
        }
        if (bytes.size() == skip) out += "0";
        out += "\n};\n";
        table += "    {\"" + type + "\", \"" + name + "\", " + var + ", " + std::to_string(bytes.size() - skip) + "},\n";
    }
    out += "}  // namespace\n\nconst EmbeddedResource kEmbeddedResources[] = {\n" + table + "};\n";
    out += "const std::size_t kEmbeddedResourceCount = " + std::to_string((argc - 2) / 3) + ";\n\n}  // namespace platform\n";
    std::ofstream(argv[1], std::ios::binary) << out;
    return 0;
}
