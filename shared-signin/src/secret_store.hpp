// The shared sign-in item in the desktop Secret Service: one item in the
// default collection, found by its service, username and target attributes,
// whichever of the platform's applications wrote it.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vorlu::signin {

inline constexpr std::string_view kSharedAccount = "shared";
inline constexpr std::string_view kKeyringTarget = "default";

struct KeyringIds {
  std::string service;
  std::string account;
};

// The build's sign-in service name and the account "shared".
KeyringIds keyring_ids();

// A connection to the Secret Service bound to one item identity.
class KeyringEntry {
 public:
  struct Impl;
  explicit KeyringEntry(std::unique_ptr<Impl> impl);
  ~KeyringEntry();
  KeyringEntry(KeyringEntry&&) noexcept;
  KeyringEntry& operator=(KeyringEntry&&) noexcept;

  // The secret as text; none when no item exists. Errors: the service's
  // message, or a secret that is not UTF-8 text.
  std::expected<std::optional<std::string>, std::string> get_secret();
  // Replaces the secret of the existing item, or creates the item.
  std::expected<void, std::string> set_secret(std::string_view text);
  // Deletes every matching item; none existing is success.
  std::expected<void, std::string> delete_item();

 private:
  std::unique_ptr<Impl> impl_;
};

std::expected<KeyringEntry, std::string> keyring_entry(const KeyringIds& ids);
std::expected<void, std::string> keyring_set(const KeyringIds& ids, std::string_view json);
std::expected<void, std::string> keyring_delete(const KeyringIds& ids);

}  // namespace vorlu::signin
