// The per-user shared directory of the platform's desktop applications, the
// wall clock in milliseconds, and the sign-out stamp kept in that directory.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared-signin/src/fd.hpp"

namespace vorlu::signin {

inline constexpr std::string_view kSignedOutAtFile = "signed-out-at";
inline constexpr std::string_view kDeviceLockFile = "device.lock";

// VORLU_SIGNIN_DIR when set and not empty; else the runtime directory (or the
// temporary directory) joined with "vorlu-signin-" and the user key of HOME.
// Nothing is created.
std::filesystem::path shared_dir();

// The eight hexadecimal digits that name the shared directory for these HOME
// bytes (the low 32 bits of their 64-bit FNV-1a hash).
std::string home_key(std::string_view home);

// Wall-clock milliseconds since the Unix epoch; 0 before the epoch.
std::int64_t now_ms();

// The stamp in dir's "signed-out-at"; 0 when it is missing, unreadable, not a
// number, or the directory may not be trusted.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Parses the text of a stamp file: white space around one optional sign and
// decimal digits that fit in 64 bits; 0 otherwise.
std::int64_t parse_signed_out_at(std::string_view text);

// True when dir lies directly inside the temporary directory that every user
// shares (TMPDIR, else /tmp) and was not named by VORLU_SIGNIN_DIR. Such a
// directory may have been made by someone else before us.
bool is_in_shared_temp(const std::filesystem::path& dir);

// Opens dir as a directory, creating it and its parents first when `create`
// is true. A directory in the shared temporary directory is refused when it is
// a symbolic link or is owned by another user. The error is the system's
// message (or ours for a refused directory).
std::expected<UniqueFd, std::string> open_shared_dir(const std::filesystem::path& dir,
                                                     bool create);

}  // namespace vorlu::signin
