// Reads EWMH properties with Xlib.
#include "tests/shell_window/x_windows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>
#include <thread>

namespace vorlu::test {
namespace {

// Deleter for the unique_ptr in windows_of. XCloseDisplay returns an int, which is dropped here;
// unique_ptr does not call the deleter on a null pointer, so a failed XOpenDisplay closes nothing.
struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

std::vector<unsigned char> property(Display* d, Window w, const char* name, Atom type, int& format,
                                    unsigned long& count) {
  Atom actual = None;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  count = 0;
  // The length is given in 32-bit units, so 1 << 20 reads up to 4 MiB in one call. A missing
  // property comes back as Success with null data, hence the second test.
  if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1 << 20, False, type, &actual, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return {};
  }
  // Xlib hands out format 32 items as C longs, whatever the size of long. With an 8-byte long,
  // three items take 24 bytes, not 12.
  const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  std::vector<unsigned char> out(data, data + count * unit);
  XFree(data);
  return out;
}

// A missing property, or one of another type, gives an empty vector, as its count is 0.
std::vector<long> longs(Display* d, Window w, const char* name, Atom type) {
  int format = 0;
  unsigned long count = 0;
  const auto raw = property(d, w, name, type, format, count);
  std::vector<long> out(count);
  if (format == 32 && count > 0) std::memcpy(out.data(), raw.data(), count * sizeof(long));
  return out;
}

}  // namespace

std::vector<XWindowInfo> windows_of(pid_t pid) {
  std::unique_ptr<Display, DisplayCloser> d(XOpenDisplay(nullptr));
  if (!d) return {};
  const Window root = DefaultRootWindow(d.get());
  // Atoms belong to the server, so they are interned once here and compared as plain numbers for
  // each window.
  const Atom utf8 = XInternAtom(d.get(), "UTF8_STRING", False);
  const Atom max_v = XInternAtom(d.get(), "_NET_WM_STATE_MAXIMIZED_VERT", False);
  const Atom max_h = XInternAtom(d.get(), "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom hidden = XInternAtom(d.get(), "_NET_WM_STATE_HIDDEN", False);
  std::vector<XWindowInfo> out;
  for (const long client : longs(d.get(), root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    const Window w = static_cast<Window>(client);
    const auto pids = longs(d.get(), w, "_NET_WM_PID", XA_CARDINAL);
    // A window that does not publish its process id cannot be matched and is left out.
    if (pids.empty() || pids[0] != pid) continue;
    XWindowInfo info;
    info.id = w;
    int format = 0;
    unsigned long count = 0;
    const auto name = property(d.get(), w, "_NET_WM_NAME", utf8, format, count);
    info.name.assign(name.begin(), name.end());
    for (const long atom : longs(d.get(), w, "_NET_WM_STATE", XA_ATOM)) {
      if (static_cast<Atom>(atom) == max_v) info.maximized_vert = true;
      if (static_cast<Atom>(atom) == max_h) info.maximized_horz = true;
      if (static_cast<Atom>(atom) == hidden) info.hidden = true;
    }
    XWindowAttributes attrs{};
    if (XGetWindowAttributes(d.get(), w, &attrs)) {
      info.width = attrs.width;
      info.height = attrs.height;
    }
    out.push_back(std::move(info));
  }
  return out;
}

// Looks before it sleeps, so a limit of 0 still makes one attempt. A limit of 250 ms looks at
// about 0, 100, 200 and 300 ms, then returns the empty list.
std::vector<XWindowInfo> wait_for_windows(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto found = windows_of(pid);
    if (!found.empty() || std::chrono::steady_clock::now() >= end) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace vorlu::test
