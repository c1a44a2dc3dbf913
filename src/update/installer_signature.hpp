// Authenticity of downloaded installers. A signed installer ends with an
// 80-byte trailer: the 16 ASCII bytes "VORLU-ED25519-V1", then the 64-byte
// Ed25519 signature by the platform's publisher over every byte before the
// trailer. The trust anchor is the build's update public key, given as the
// hex of its 32 raw bytes or as PEM text (SubjectPublicKeyInfo). No OpenSSL
// type appears here; the tool that signs installers shares this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vorlu::shell {

inline constexpr std::string_view kSignatureMagic = "VORLU-ED25519-V1";
inline constexpr std::size_t kSignatureSize = 64;
inline constexpr std::size_t kSignatureTrailerSize = 16 + kSignatureSize;
static_assert(kSignatureMagic.size() == 16);

enum class SignatureError { NoKey, BadKey, Unreadable, NoSignature, BadSignature };

std::string_view signature_error_text(SignatureError error) noexcept;

// Checks `bytes` (trailer included) against `public_key`.
std::expected<void, SignatureError> verify_signed_bytes(std::span<const std::uint8_t> bytes,
                                                        std::string_view public_key);

// Checks the file at `path` (mapped, not copied).
std::expected<void, SignatureError> verify_signed_file(const std::filesystem::path& path,
                                                       std::string_view public_key);

// The trailer for `bytes` under the Ed25519 private key in `private_key_pem`.
std::expected<std::string, std::string> make_signature_trailer(std::span<const std::uint8_t> bytes,
                                                               std::string_view private_key_pem);

}  // namespace vorlu::shell
