// Monitors, the pointer and the theme, as GDK sees them (GTK thread only).
#include <cctype>
#include <string>

#include "framework/app/gobject_ptr.hpp"
#include "framework/core/gtk_access.hpp"

namespace fw::core::detail {

namespace {

// Answers each question about monitors, the pointer and the theme by asking GDK and GTK afresh,
// with nothing kept between calls. GDK measures in logical pixels, so values are multiplied by a
// monitor's scale factor on the way out: a width of 1920 at scale 2 is reported as 3840. The
// monitor lookups and the list all take their JSON shape from monitor_json. Without a display the
// lookups give null and the list is an empty array.
GdkDisplay* display() { return gdk_display_get_default(); }

}  // namespace

nlohmann::json monitor_json(GdkMonitor* monitor) {
  // Lets callers pass on a GDK lookup that found nothing without testing it first.
  if (monitor == nullptr) return nullptr;
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  double scale = gdk_monitor_get_scale_factor(monitor);
  // The string belongs to the monitor and must not be freed. It can be null, which becomes a JSON
  // null name.
  const char* model = gdk_monitor_get_model(monitor);
  return {
      {"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
      {"size", physical_size(geometry.width, geometry.height, scale)},
      {"position", physical_position(geometry.x, geometry.y, scale)},
      {"workArea",
       {{"position", physical_position(work.x, work.y, scale)},
        {"size", physical_size(work.width, work.height, scale)}}},
      {"scaleFactor", scale},
  };
}

nlohmann::json current_monitor(GtkWindow* window) {
  GdkDisplay* d = display();
  if (d == nullptr) return nullptr;
  GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that is not realized has no GdkWindow yet, so there is no place to look up and the
  // primary monitor answers.
  if (gw == nullptr) return primary_monitor();
  return monitor_json(gdk_display_get_monitor_at_window(d, gw));
}

nlohmann::json primary_monitor() {
  GdkDisplay* d = display();
  if (d == nullptr) return nullptr;
  GdkMonitor* m = gdk_display_get_primary_monitor(d);
  // X servers without RandR primary: the first monitor stands in.
  if (m == nullptr && gdk_display_get_n_monitors(d) > 0) m = gdk_display_get_monitor(d, 0);
  return monitor_json(m);
}

nlohmann::json available_monitors() {
  nlohmann::json list = nlohmann::json::array();
  GdkDisplay* d = display();
  if (d == nullptr) return list;
  int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(d, i)));
  return list;
}

nlohmann::json monitor_from_point(double x, double y) {
  GdkDisplay* d = display();
  if (d == nullptr) return nullptr;
  // The point comes in physical pixels; GDK's monitor geometry is logical.
  int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    double s = gdk_monitor_get_scale_factor(m);
    // Each monitor's bounds are scaled up by its own factor to meet the physical point. Right and
    // bottom edges are excluded: with two 1920 wide monitors side by side at scale 1, x = 1920
    // belongs to the second only.
    if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s)
      return monitor_json(m);
  }
  return nullptr;
}

nlohmann::json cursor_position() {
  GdkDisplay* d = display();
  if (d == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(d);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return nullptr;
  GdkScreen* screen = nullptr;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, &screen, &x, &y);
  GdkMonitor* m = gdk_display_get_monitor_at_point(d, x, y);
  // The pointer's position is logical and takes the scale of the monitor it is on: (100, 50) at
  // scale 2 goes out as (200, 100). Without a monitor the numbers stay as they are.
  double scale = m ? gdk_monitor_get_scale_factor(m) : 1.0;
  return physical_position(x, y, scale);
}

nlohmann::json theme_name() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings == nullptr) return "light";
  gboolean prefer_dark = FALSE;
  char* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
               nullptr);
  // g_object_get hands out a copy of the string, which has to be freed here.
  GCharPtr owned(name);
  std::string theme = owned ? owned.get() : "";
  // Lower case lets "Adwaita-dark" and a name ending in "-Dark" both match below. The cast is
  // needed because tolower is undefined for negative char values, which bytes above 127 may be.
  for (auto& c : theme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool dark = prefer_dark || theme.find("dark") != std::string::npos;
  return dark ? "dark" : "light";
}

}  // namespace fw::core::detail
