// The blocking work behind the sign-in commands: each worker builds its own
// secret-store identifiers and HTTP client, and writes one log line.
// Run only on threads that may block (the runtime's blocking pool).
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace vorlu::signin {

inline constexpr std::string_view kBadTokenText = "bad-token";
inline constexpr std::string_view kBadTicketText = "bad-ticket";
inline constexpr std::string_view kUnavailableText = "unavailable";
inline constexpr std::string_view kBadReplyText = "bad-reply";

// Mints a ticket with the page's access token, redeems it and stores the
// record it gives. True, or the error's text. Never deletes a stored record.
std::expected<bool, std::string> mint_worker(std::filesystem::path dir, std::string access);

// Redeems the page's ticket and stores the record it gives. True, or the
// error's text. Never deletes a stored record.
std::expected<bool, std::string> adopt_worker(std::filesystem::path dir, std::string ticket);

// Signs out everywhere. Whether a record existed, or the error's text.
std::expected<bool, std::string> forget_worker(std::filesystem::path dir);

}  // namespace vorlu::signin
