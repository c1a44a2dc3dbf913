// Ed25519 verification and signing with OpenSSL 3 (EVP_DigestVerify /
// EVP_DigestSign); every OpenSSL object is owned by a unique_ptr.
#include "src/update/installer_signature.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>

namespace vorlu::shell {
namespace {

// Checks and creates the Ed25519 trailer at the end of an installer. verify_signed_file maps the
// file and hands its bytes to verify_signed_bytes, which loads the public key, finds the trailer
// by its magic and verifies the signature over everything before it. make_signature_trailer is the
// counterpart for signing and lays out the same magic and signature. The deleters let each early
// return release its OpenSSL objects.
struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  std::size_t a = s.find_first_not_of(blanks);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(blanks) - a + 1);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Any other length, or a single character that is not hex, gives none, which sends load_public_key
// on to the PEM form. The pair "a0" becomes 10 * 16 + 0 = 160.
std::optional<std::array<unsigned char, 32>> parse_hex_key(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  std::array<unsigned char, 32> raw{};
  for (std::size_t i = 0; i < 32; ++i) {
    int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    raw[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return raw;
}

// PEM as it survives a build setting: line breaks may be missing or spaces.
// The body is re-wrapped into proper 64-column lines before OpenSSL reads it.
std::optional<std::string> normalise_pem(std::string_view text, std::string_view label) {
  std::string begin = "-----BEGIN " + std::string(label) + "-----";
  std::string end = "-----END " + std::string(label) + "-----";
  std::size_t b = text.find(begin);
  std::size_t e = text.find(end);
  if (b == std::string_view::npos || e == std::string_view::npos || e < b) return std::nullopt;
  std::string body;
  for (char c : text.substr(b + begin.size(), e - b - begin.size()))
    if (!(c == ' ' || c == '\t' || c == '\r' || c == '\n')) body.push_back(c);
  std::string out = begin + "\n";
  // A body of 100 characters becomes one line of 64 and one of 36; substr shortens the last piece
  // by itself.
  for (std::size_t i = 0; i < body.size(); i += 64) out += body.substr(i, 64) + "\n";
  out += end + "\n";
  return out;
}

// Accepts both forms of the key setting, trying hex first. A null result covers every failure, and
// verify_signed_bytes reports it as BadKey.
Pkey load_public_key(std::string_view setting) {
  std::string_view text = trim(setting);
  if (auto raw = parse_hex_key(text))
    return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
  auto pem = normalise_pem(text, "PUBLIC KEY");
  if (!pem) return nullptr;
  Bio bio(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
  if (!bio) return nullptr;
  Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  // A PEM block can hold a key of another type, such as RSA, and still parse, so the type is
  // checked separately.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

// Read-only view of a regular file, unmapped on destruction. Spans from bytes() must not outlive
// the object. The descriptor can be closed in the constructor because a mapping stays valid
// without it.
class MappedFile {
 public:
  explicit MappedFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      size_ = static_cast<std::size_t>(info.st_size);
      // mmap refuses a length of zero, so an empty file counts as readable with no data. It then
      // fails as NoSignature rather than Unreadable.
      if (size_ == 0) {
        ok_ = true;
      } else {
        void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) data_ = p, ok_ = true;
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool ok() const { return ok_; }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(data_), data_ ? size_ : 0};
  }

 private:
  void* data_ = nullptr;
  std::size_t size_ = 0;
  bool ok_ = false;
};

}  // namespace

std::string_view signature_error_text(SignatureError error) noexcept {
  switch (error) {
    case SignatureError::NoKey:
      return "installer not verified: this build has no update key";
    case SignatureError::BadKey:
      return "installer not verified: the update key of this build is unreadable";
    case SignatureError::Unreadable:
      return "installer not verified: the file cannot be read";
    case SignatureError::NoSignature:
      return "installer not verified: it carries no signature";
    case SignatureError::BadSignature:
      return "installer not verified: bad signature";
  }
  return "installer not verified";
}

std::expected<void, SignatureError> verify_signed_bytes(std::span<const std::uint8_t> bytes,
                                                        std::string_view public_key) {
  // The key is settled before the bytes are looked at, so a missing or unreadable key is reported
  // even for an unsigned installer.
  if (trim(public_key).empty()) return std::unexpected(SignatureError::NoKey);
  Pkey key = load_public_key(public_key);
  if (!key) return std::unexpected(SignatureError::BadKey);
  // The size test must come first, since the subtraction would otherwise point before the buffer.
  // With 100 bytes the magic is at 20 to 35, the signature at 36 to 99, and the signed part is the
  // first 20 bytes.
  if (bytes.size() < kSignatureTrailerSize ||
      std::memcmp(bytes.data() + bytes.size() - kSignatureTrailerSize, kSignatureMagic.data(),
                  kSignatureMagic.size()) != 0)
    return std::unexpected(SignatureError::NoSignature);
  std::span<const std::uint8_t> signed_part = bytes.first(bytes.size() - kSignatureTrailerSize);
  std::span<const std::uint8_t> signature = bytes.last(kSignatureSize);

  MdCtx ctx(EVP_MD_CTX_new());
  // No digest is named because Ed25519 does its own hashing; it also takes the whole message in
  // one call, so there is no update step.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::unexpected(SignatureError::BadKey);
  if (EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), signed_part.data(), signed_part.size()) != 1)
    return std::unexpected(SignatureError::BadSignature);
  return {};
}

std::expected<void, SignatureError> verify_signed_file(const std::filesystem::path& path,
                                                       std::string_view public_key) {
  // Tested here as well, so that a build without a key answers NoKey before the file is opened.
  if (trim(public_key).empty()) return std::unexpected(SignatureError::NoKey);
  MappedFile file(path);
  if (!file.ok()) return std::unexpected(SignatureError::Unreadable);
  return verify_signed_bytes(file.bytes(), public_key);
}

// `bytes` is the installer without a trailer, and the result belongs directly after it. Unlike the
// public key, the PEM text is not re-wrapped here, so its line breaks must be intact.
std::expected<std::string, std::string> make_signature_trailer(std::span<const std::uint8_t> bytes,
                                                               std::string_view private_key_pem) {
  Bio bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
  if (!bio) return std::unexpected("out of memory");
  Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key) return std::unexpected("the private key cannot be read");
  if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::unexpected("the private key is not Ed25519");
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
    return std::unexpected("signing cannot start");
  std::string trailer(kSignatureMagic);
  // Adds 64 bytes of room after the magic, which EVP_DigestSign fills in place.
  trailer.resize(kSignatureTrailerSize);
  // Holds the room available on the way in and the bytes written on the way out.
  std::size_t length = kSignatureSize;
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(trailer.data() + kSignatureMagic.size()), &length,
                     bytes.data(), bytes.size()) != 1 ||
      length != kSignatureSize)
    return std::unexpected("signing failed");
  return trailer;
}

}  // namespace vorlu::shell
