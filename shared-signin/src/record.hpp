// The shared sign-in record: its rules, its stored JSON form, and reading it
// back from the secret store.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shared-signin/src/secret_store.hpp"

namespace vorlu::signin {

struct SharedSigninConfig;

inline constexpr std::size_t kUserIdMax = 64;
inline constexpr std::size_t kRefreshTokenMin = 16;
inline constexpr std::size_t kRefreshTokenMax = 4096;

// A record that passed the rules; made only by create() or read back from a
// stored text.
class SharedRecord {
 public:
  // A fresh record stamped with now_ms(); none when a rule fails.
  static std::optional<SharedRecord> create(std::string_view user_id,
                                            std::string_view refresh_token);

  // The compact JSON text: {"v":1,"user_id":...,"refresh_token":...,"updated_at":...}
  std::string to_json() const;

  std::uint8_t v() const { return v_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& refresh_token() const { return refresh_token_; }
  std::int64_t updated_at() const { return updated_at_; }

  friend bool operator==(const SharedRecord&, const SharedRecord&) = default;

 private:
  friend std::optional<SharedRecord> parse_shared_record(std::string_view text);
  SharedRecord(std::string_view user_id, std::string_view refresh_token, std::int64_t updated_at)
      : user_id_(user_id), refresh_token_(refresh_token), updated_at_(updated_at) {}

  std::uint8_t v_ = 1;
  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_ = 0;
};

// Letters, digits and + - . / = _ ~ only (true for the empty text).
bool is_token_charset(std::string_view text);

// 1 to 64 bytes of ASCII letters, digits, '_' and '-'.
bool is_valid_user_id(std::string_view text);

// 16 to 4096 bytes of the token character set.
bool is_valid_refresh_token(std::string_view text);

// Reads a stored text strictly (see record.cpp); none for anything that is
// not a valid record.
std::optional<SharedRecord> parse_shared_record(std::string_view text);

// The stored record: an error text when the secret store failed, none when no
// valid record is stored.
std::expected<std::optional<SharedRecord>, std::string> read_shared_record(const KeyringIds& ids);
std::expected<std::optional<SharedRecord>, std::string> read_shared_record(
    const SharedSigninConfig& config);

}  // namespace vorlu::signin
