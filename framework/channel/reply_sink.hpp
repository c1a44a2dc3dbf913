// Where the one reply of an invoke goes. The sink settles once: the first
// resolve or reject wins and later ones are ignored. A sink destroyed without
// having settled rejects with "command NAME ended without a reply", so a page
// never waits forever for a command that was dropped.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "framework/channel/invoke.hpp"

namespace fw::detail {

struct ReplyError {
  std::string text;
};
using ReplyOutcome = std::variant<nlohmann::json, ReplyError>;
// Receives the outcome on the thread that replied; it must not assume the GTK thread.
using ReplyDelivery = std::move_only_function<void(ReplyOutcome)>;

std::string unanswered_text(std::string_view command);

struct ReplySink {
  ReplySink(std::string command, ReplyDelivery deliver);
  ReplySink(const ReplySink&) = delete;
  ReplySink& operator=(const ReplySink&) = delete;
  ~ReplySink();

  // True when this call settled the sink.
  bool settle(ReplyOutcome outcome);
  bool settled() const { return done_.load(std::memory_order_acquire); }
  const std::string& command() const { return command_; }

 private:
  std::string command_;
  std::atomic<bool> done_{false};
  ReplyDelivery deliver_;
};

// A reply channel whose outcome goes to `deliver` (tests and native callers).
ReplyChannel make_reply_channel(std::string command, ReplyDelivery deliver);

}  // namespace fw::detail
