// The core "image" and "resources" groups: images made from pixels, encoded
// bytes or files, kept by resource id for the web view that made them.
#include "framework/core/group_handlers.hpp"
#include "framework/core/image.hpp"

namespace fw::core::detail {

namespace {

std::string no_image_text(std::uint64_t rid) {
  return "no image with resource id " + std::to_string(rid);
}

void answer_new(Invoke& invoke, std::expected<image::Image, std::string> made) {
  if (!made) return invoke.reject(std::move(made.error()));
  auto rid = image::table().add(invoke.webview_label(), std::move(*made));
  reply(invoke, rid, [](std::uint64_t id) { return nlohmann::json(id); });
}

}  // namespace

bool dispatch_image(std::string_view command, Invoke& invoke) {
  if (command == "new") {
    auto rgba = required_bytes(invoke, "rgba");
    if (!rgba) return invoke.reject(rgba.error()), true;
    auto width = invoke.required_u64("width");
    if (!width) return invoke.reject(width.error()), true;
    auto height = invoke.required_u64("height");
    if (!height) return invoke.reject(height.error()), true;
    answer_new(invoke, image::from_rgba(std::move(*rgba), *width, *height));
  } else if (command == "from_bytes") {
    auto bytes = required_bytes(invoke, "bytes");
    if (!bytes) return invoke.reject(bytes.error()), true;
    answer_new(invoke, image::decode(*bytes));
  } else if (command == "from_path") {
    // Trust in a page's origin says nothing about the user's disk: only the
    // application's own pages may name files, and a remote page learns
    // nothing of them, not even whether one exists.
    if (invoke.caller_origin().kind != acl::CallerOrigin::Kind::Local)
      return invoke.reject(acl::refusal_text(invoke.command())), true;
    auto path = invoke.required_string("path");
    if (!path) return invoke.reject(path.error()), true;
    answer_new(invoke, image::load(*path));
  } else if (command == "rgba" || command == "size") {
    auto rid = invoke.required_u64("rid");
    if (!rid) return invoke.reject(rid.error()), true;
    auto img = image::table().get(invoke.webview_label(), *rid);
    if (!img) return invoke.reject(no_image_text(*rid)), true;
    if (command == "rgba") {
      invoke.resolve(nlohmann::json(img->rgba));
    } else {
      invoke.resolve({{"width", img->width}, {"height", img->height}});
    }
  } else {
    return false;
  }
  return true;
}

bool dispatch_resources(std::string_view command, Invoke& invoke) {
  if (command != "close") return false;
  auto rid = invoke.required_u64("rid");
  if (!rid) return invoke.reject(rid.error()), true;
  // Closing what is already gone (or never was) leaves nothing to free.
  image::table().remove(invoke.webview_label(), *rid);
  invoke.resolve(nullptr);
  return true;
}

}  // namespace fw::core::detail
