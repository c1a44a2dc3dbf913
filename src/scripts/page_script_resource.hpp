// The page script text compiled into the program; the definition is
// generated at build time from page_script.js.
#pragma once

#include <cstddef>

namespace vorlu::shell::detail {

extern const char kPageScript[];
extern const std::size_t kPageScriptSize;

}  // namespace vorlu::shell::detail
