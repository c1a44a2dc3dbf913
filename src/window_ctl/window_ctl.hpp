// The vorlu_window_ctl command: a page changes its own window.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

// Runs as a task: decodes op, width, height, then acts on the calling window.
void window_ctl_body(fw::Invoke invoke);

}  // namespace vorlu::shell
