// The lenient base64 decoder of download chunks: one pass, blanks skipped,
// the first '=' ends the text, leftover bits dropped, lengths not checked.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

namespace vorlu::shell {

inline constexpr const char* kBadBase64Text = "bad base64";

struct BadBase64 {};

std::expected<std::vector<std::uint8_t>, BadBase64> decode_lenient_base64(std::string_view text);

}  // namespace vorlu::shell
