// The state of the self-update commands: at most one download in progress,
// behind one mutex. A holder that leaves by an exception while it holds the
// lock marks the slot broken, and every later use fails "state poisoned".
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace vorlu::shell {

inline constexpr const char* kStatePoisonedText = "state poisoned";

struct UpdateDownload {
  std::filesystem::path path;
  std::uint64_t total = 0;     // announced size; 0 when none was announced
  std::uint64_t received = 0;  // bytes of appends that succeeded whole
};

class UpdateSlot {
 public:
  class Guard {
   public:
    explicit Guard(UpdateSlot& slot) : slot_(&slot), lock_(slot.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Guard(Guard&& other) noexcept
        : slot_(std::exchange(other.slot_, nullptr)), lock_(std::move(other.lock_)), exceptions_(other.exceptions_) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() {
      if (slot_ && std::uncaught_exceptions() > exceptions_) slot_->poisoned_ = true;
    }
    std::optional<UpdateDownload>& download() { return slot_->download_; }

   private:
    UpdateSlot* slot_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  struct Poisoned {};

  UpdateSlot() = default;
  UpdateSlot(const UpdateSlot&) = delete;
  UpdateSlot& operator=(const UpdateSlot&) = delete;

  std::expected<Guard, Poisoned> lock() {
    Guard guard(*this);
    if (poisoned_) return std::unexpected(Poisoned{});
    return guard;
  }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  std::optional<UpdateDownload> download_;
};

}  // namespace vorlu::shell
