// One command call from a page: its name, JSON arguments, the calling window
// and web view, and the reply channel that settles the page's promise exactly
// once. An Invoke (or ReplyChannel) dropped without a reply rejects the
// promise with "command NAME ended without a reply", so no page waits forever.
// Moves only; resolve and reject may be called from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/app/app.hpp"
#include "framework/channel/acl.hpp"
#include "framework/window/window.hpp"

namespace fw {

namespace detail {
struct ReplySink;
}

class ReplyChannel {
 public:
  ReplyChannel() = default;
  explicit ReplyChannel(std::shared_ptr<detail::ReplySink> sink);
  ReplyChannel(ReplyChannel&&) noexcept = default;
  ReplyChannel& operator=(ReplyChannel&&) noexcept;
  ReplyChannel(const ReplyChannel&) = delete;
  ReplyChannel& operator=(const ReplyChannel&) = delete;
  ~ReplyChannel();

  void resolve(nlohmann::json value);
  void reject(std::string error);
  bool replied() const;

 private:
  std::shared_ptr<detail::ReplySink> sink_;
};

// The caller of an Invoke made without one: treated as a remote page, so a
// command that serves only the application's own pages refuses it.
inline acl::CallerOrigin unknown_caller() { return {acl::CallerOrigin::Kind::Remote, std::nullopt}; }

class Invoke {
 public:
  Invoke(std::string command, nlohmann::json args, WindowHandle window, std::string webview_label,
         AppHandle app, ReplyChannel reply, acl::CallerOrigin caller_origin = unknown_caller());
  Invoke(Invoke&&) noexcept = default;
  Invoke& operator=(Invoke&&) noexcept = default;

  const std::string& command() const { return command_; }
  const nlohmann::json& args() const { return args_; }
  const WindowHandle& window() const { return window_; }
  const std::string& webview_label() const { return webview_label_; }
  const AppHandle& app() const { return app_; }
  // How the access test classified the calling page (Local: the
  // application's own pages; Remote: anything else, with its address).
  const acl::CallerOrigin& caller_origin() const { return caller_origin_; }

  void resolve(nlohmann::json value) { reply_.resolve(std::move(value)); }
  void reject(std::string error) { reply_.reject(std::move(error)); }
  ReplyChannel take_reply() { return std::move(reply_); }

  // Argument decoding. Absent or null: "required" fails, "optional" gives nullopt.
  // A value of another JSON type fails. The error names the command and the key.
  std::expected<std::string, std::string> required_string(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  std::expected<double, std::string> required_number(std::string_view key) const;
  std::expected<std::optional<double>, std::string> optional_number(std::string_view key) const;
  // Non-negative integers written without fraction or exponent, up to 2^64 - 1.
  std::expected<std::uint64_t, std::string> required_u64(std::string_view key) const;
  std::expected<std::optional<std::uint64_t>, std::string> optional_u64(std::string_view key) const;
  std::expected<bool, std::string> required_bool(std::string_view key) const;
  std::expected<std::optional<bool>, std::string> optional_bool(std::string_view key) const;
  // A value of the state registry; fails when none of that type is registered.
  template <class T>
  std::expected<T*, std::string> state() const {
    if (T* v = app_.state<T>()) return v;
    return std::unexpected(missing_state_text());
  }

 private:
  std::string missing_state_text() const;

  std::string command_;
  nlohmann::json args_;
  WindowHandle window_;
  std::string webview_label_;
  AppHandle app_;
  ReplyChannel reply_;
  acl::CallerOrigin caller_origin_;
};

}  // namespace fw
