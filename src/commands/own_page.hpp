// Whether a calling window is the main window showing the application's own
// page: label "main", an https address on the host of the panel address.
#pragma once

#include <string_view>

#include "framework/url/url.hpp"

namespace fw {
class WindowHandle;
}

namespace vorlu::shell {

inline constexpr std::string_view kMainWindowLabel = "main";

bool is_own_page(const fw::WindowHandle& window);

// The rule itself, for a label and an address already at hand.
bool is_own_page_at(std::string_view label, const fw::url::Url& current, const fw::url::Url& panel);

}  // namespace vorlu::shell
