// The reply channel of an invoke and its sink.
#include <string>

#include "framework/channel/reply_sink.hpp"

namespace fw {
namespace detail {

// Carries the outcome of a call from whichever holder replies first to one delivery function.
// Channels share a sink through shared_ptr; resolve and reject both end in settle, and destroying
// the last holder settles a sink that is still open.
std::string unanswered_text(std::string_view command) {
  return "command " + std::string(command) + " ended without a reply";
}

ReplySink::ReplySink(std::string command, ReplyDelivery deliver)
    : command_(std::move(command)), deliver_(std::move(deliver)) {}

ReplySink::~ReplySink() {
  if (!settled()) settle(ReplyError{unanswered_text(command_)});
}

bool ReplySink::settle(ReplyOutcome outcome) {
  // The atomic exchange picks one winner when threads race to reply, so `deliver_` below is
  // touched by that thread alone. A settled sink returns false and drops the new outcome.
  if (done_.exchange(true, std::memory_order_acq_rel)) return false;
  if (deliver_) {
    auto deliver = std::move(deliver_);
    deliver(std::move(outcome));
  }
  return true;
}

ReplyChannel make_reply_channel(std::string command, ReplyDelivery deliver) {
  return ReplyChannel(std::make_shared<ReplySink>(std::move(command), std::move(deliver)));
}

}  // namespace detail

ReplyChannel::ReplyChannel(std::shared_ptr<detail::ReplySink> sink) : sink_(std::move(sink)) {}

ReplyChannel& ReplyChannel::operator=(ReplyChannel&& other) noexcept {
  if (this != &other) sink_ = std::move(other.sink_);
  return *this;
}

// Dropping the last holder of the sink answers an unanswered call.
ReplyChannel::~ReplyChannel() = default;

void ReplyChannel::resolve(nlohmann::json value) {
  if (sink_) sink_->settle(std::move(value));
}

void ReplyChannel::reject(std::string error) {
  if (sink_) sink_->settle(detail::ReplyError{std::move(error)});
}

bool ReplyChannel::replied() const { return !sink_ || sink_->settled(); }

}  // namespace fw
