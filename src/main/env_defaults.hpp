// Environment defaults for the web engine, applied while the process still
// has one thread and before GTK or WebKit start.
#pragma once

namespace vorlu::shell {

inline constexpr const char* kDmabufRendererVar = "WEBKIT_DISABLE_DMABUF_RENDERER";
inline constexpr const char* kCompositingModeVar = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Sets `name` to "1", replacing any value; a refusal is fatal.
void set_env_one(const char* name);

// Sets each of the two variables to "1" only when it is absent.
void apply_env_defaults();

}  // namespace vorlu::shell
