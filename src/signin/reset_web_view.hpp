// Resetting a window's web view after a sign-out: every kind of website data
// is cleared, and only once the web engine reports the clearing done (or
// failed) is the address loaded, so that the new page cannot read the old
// cookies or storage.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "framework/url/url.hpp"
#include "framework/window/window.hpp"

namespace vorlu::shell {

// Queued on the GTK thread; nothing is waited for but the hand-over. An error
// only when the request cannot be delivered (window gone, loop ended).
std::expected<void, std::string> clear_data_then_load(const fw::WindowHandle& window,
                                                      std::optional<fw::url::Url> target);

}  // namespace vorlu::shell
