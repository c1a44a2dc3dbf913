// The own-page rule over a label and a parsed address; no window needed.
#include "src/commands/own_page.hpp"

namespace vorlu::shell {

bool is_own_page_at(std::string_view label, const fw::url::Url& current, const fw::url::Url& panel) {
  // Two addresses without a host compare equal, as optional values do.
  return current.scheme() == "https" && current.record().host == panel.record().host &&
         label == kMainWindowLabel;
}

}  // namespace vorlu::shell
