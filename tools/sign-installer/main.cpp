// vorlu-sign-installer: appends the Ed25519 signature trailer that the shell
// checks before it starts a downloaded installer.
//
//   vorlu-sign-installer PRIVATE_KEY.pem INSTALLER
//
// The key is an Ed25519 private key in PEM (openssl genpkey -algorithm
// ED25519). The signature covers every byte of INSTALLER as it is; the
// 80-byte trailer is appended in place. A file that already ends with a
// trailer is refused, so nothing is signed twice by mistake.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "src/update/installer_signature.hpp"

namespace {

bool read_all(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PRIVATE_KEY.pem INSTALLER\n", argv[0]);
    return 2;
  }
  std::string key, file;
  if (!read_all(argv[1], key)) {
    std::fprintf(stderr, "cannot read the key %s\n", argv[1]);
    return 1;
  }
  if (!read_all(argv[2], file)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  using vorlu::shell::kSignatureMagic;
  using vorlu::shell::kSignatureTrailerSize;
  if (file.size() >= kSignatureTrailerSize &&
      std::string_view(file).substr(file.size() - kSignatureTrailerSize, kSignatureMagic.size()) == kSignatureMagic) {
    std::fprintf(stderr, "%s is already signed\n", argv[2]);
    return 1;
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
  auto trailer = vorlu::shell::make_signature_trailer(bytes, key);
  if (!trailer) {
    std::fprintf(stderr, "%s\n", trailer.error().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::app);
  out.write(trailer->data(), static_cast<std::streamsize>(trailer->size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
