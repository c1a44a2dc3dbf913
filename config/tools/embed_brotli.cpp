// Build-time tool: compresses the packaged pages with Brotli and writes them,
// with their asset table, as constant data of a C++ source file.
//
//   embed_brotli OUT.cpp KEY=FILE [KEY=FILE ...]
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Largest window and best quality: the page is compressed once, at build time.
bool compress(const std::string& input, std::vector<std::uint8_t>& out) {
  out.resize(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(
                      BROTLI_MAX_QUALITY, 22, BROTLI_MODE_TEXT, input.size(),
                      reinterpret_cast<const std::uint8_t*>(input.data()), &size, out.data()) ==
                  BROTLI_TRUE;
  out.resize(ok ? size : 0);
  return ok;
}

std::string cpp_string_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT.cpp KEY=FILE...\n", argv[0]);
    return 2;
  }
  std::ostringstream data;
  std::ostringstream table;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || arg[0] != '/') {
      std::fprintf(stderr, "embed_brotli: expected /KEY=FILE, got %s\n", argv[i]);
      return 2;
    }
    const std::string key = arg.substr(0, eq);
    const std::string path = arg.substr(eq + 1);
    std::string content;
    if (!read_file(path, content)) {
      std::fprintf(stderr, "embed_brotli: cannot read %s\n", path.c_str());
      return 1;
    }
    std::vector<std::uint8_t> packed;
    if (!compress(content, packed)) {
      std::fprintf(stderr, "embed_brotli: cannot compress %s\n", path.c_str());
      return 1;
    }
    data << "constexpr std::uint8_t kAsset" << i - 2 << "[" << packed.size() << "] = {";
    for (std::size_t b = 0; b < packed.size(); ++b) {
      if (b % 16 == 0) data << "\n   ";
      data << ' ' << static_cast<unsigned>(packed[b]) << ',';
    }
    data << "\n};\n";
    table << "    fw::AssetEntry{" << cpp_string_literal(key) << ", kAsset" << i - 2 << "},\n";
  }

  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time by embed_brotli from config/dist-stub; do not edit.\n"
      << "#include \"config/generated_data.hpp\"\n\n"
      << "namespace vorlu::config::generated {\n\nnamespace {\n\n"
      << data.str() << "\nconstexpr fw::AssetEntry kEntries[] = {\n"
      << table.str() << "};\n\n}  // namespace\n\n"
      << "std::span<const fw::AssetEntry> asset_entries() { return kEntries; }\n\n"
      << "}  // namespace vorlu::config::generated\n";
  out.close();
  if (!out) {
    std::fprintf(stderr, "embed_brotli: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
