// The vorlu_open_window command: a further window of this process on a page
// of the platform's host, or the existing window of that label raised.
#pragma once

namespace fw {
class Invoke;
}

namespace vorlu::shell {

// Runs as a task.
void open_window_body(fw::Invoke invoke);

}  // namespace vorlu::shell
