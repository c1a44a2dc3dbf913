// Builds the application context on a thread of its own with an 8 MiB stack
// (the capability table's patterns compile recursively) and waits for it.
#pragma once

#include "framework/app/context.hpp"

namespace vorlu::shell {

inline constexpr std::size_t kContextThreadStack = 8u * 1024u * 1024u;

// The thread's body: the context around the packaged assets.
fw::AppContext context_thread_main(fw::PackagedAssets assets);

// Starts the thread, joins it at once and returns what it built. A thread
// that cannot be started is fatal.
fw::AppContext build_context_on_thread(fw::PackagedAssets assets);

}  // namespace vorlu::shell
