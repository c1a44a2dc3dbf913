// Rules for window labels (no GTK): what a label may hold, and the texts of
// a refused label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fw {

// nullopt when `label` may name a window: not empty; letters, digits, '-', '/', ':', '_'.
std::optional<std::string> window_label_error(std::string_view label);
std::string label_in_use_text(std::string_view label);

}  // namespace fw
