// Window label rules.
#include "framework/window/window_labels.hpp"


namespace fw {

std::optional<std::string> window_label_error(std::string_view label) {
  // An empty label fails here, and the loop can only turn ok to false. Comparison is by byte, so
  // non-ASCII letters are refused: "main-2" passes, "my window" fails at the space.
  bool ok = !label.empty();
  for (unsigned char c : label) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '/' || c == ':' || c == '_'))
      ok = false;
  }
  if (ok) return std::nullopt;
  return "invalid window label \"" + std::string(label) +
         "\": a label is made of letters, digits, '-', '/', ':' and '_'";
}

std::string label_in_use_text(std::string_view label) {
  return "a window with the label \"" + std::string(label) + "\" already exists";
}

}  // namespace fw
