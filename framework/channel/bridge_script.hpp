// The two scripts of the command channel: the bridge, which runs in the
// framework's own script world of each top document and alone can reach the
// native message handler, and the page API, which runs in the page's world
// and talks to the bridge through events on the document.
#pragma once

#include <string>
#include <string_view>

namespace fw::channel {

// Name of the script world that holds the bridge and the message handler.
inline constexpr const char* kWorldName = "fw-channel";
// Name of the message handler (registered in kWorldName only).
inline constexpr const char* kHandlerName = "fwchannel";

// The bridge text for one process, carrying its channel key.
std::string bridge_script(std::string_view key);

}  // namespace fw::channel
