// X window look-ups for the access tests.
#include "x_window.hpp"

#include <cstdio>
#include <memory>
#include <sstream>

namespace vorlu::e2e_access {
namespace {

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string regex_escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string capture(const std::string& command) {
  // The time limit covers one simple command; in a pipeline it would bind only the first stage.
  const std::string line = "timeout 5 " + command + " 2>/dev/null";
  // The deleter waits for the child on return and drops its exit status, so a failed tool looks
  // like empty output.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(line.c_str(), "r"), pclose);
  if (!pipe) return {};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.append(buf, n);
  return out;
}

std::vector<std::string> windows_titled(const std::string& title) {
  // Escape first, then quote, so the backslashes reach xdotool intact; the anchors keep longer
  // titles from matching.
  std::istringstream in(capture("xdotool search --onlyvisible --name " + quoted("^" + regex_escaped(title) + "$")));
  std::vector<std::string> ids;
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

std::string map_state(const std::string& window) {
  std::istringstream in(capture("xwininfo -id " + quoted(window)));
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find("Map State: ");
    // 11 is the length of "Map State: ".
    if (at != std::string::npos) return line.substr(at + 11);
  }
  return {};
}

std::string net_wm_name(const std::string& window) {
  // _NET_WM_NAME(UTF8_STRING) = "Knowledge Base"
  const std::string out = capture("xprop -id " + quoted(window) + " _NET_WM_NAME");
  const auto first = out.find('"');
  const auto last = out.rfind('"');
  // No quotes, or just one, means no value; the outermost pair is used, so quotes within a title
  // stay as xprop printed them.
  if (first == std::string::npos || last == first) return {};
  return out.substr(first + 1, last - first - 1);
}

}  // namespace vorlu::e2e_access
