// Owning pointers for GLib/GObject resources: one template per release
// function, so no unref path can be forgotten.
#pragma once

#include <glib-object.h>

#include <utility>

namespace fw {

// Owns one reference of a GObject. adopt() takes a reference the caller already
// holds (a `_new` result); borrow() takes a new reference of a borrowed pointer;
// sink() takes a floating reference.
template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  static GObjectPtr adopt(T* p) { return GObjectPtr(p); }
  static GObjectPtr borrow(T* p) {
    if (p) g_object_ref(p);
    return GObjectPtr(p);
  }
  static GObjectPtr sink(T* p) {
    if (p) g_object_ref_sink(p);
    return GObjectPtr(p);
  }
  GObjectPtr(const GObjectPtr& o) : p_(o.p_) {
    if (p_) g_object_ref(p_);
  }
  GObjectPtr(GObjectPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~GObjectPtr() {
    if (p_) g_object_unref(p_);
  }
  T* get() const { return p_; }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  explicit GObjectPtr(T* p) : p_(p) {}
  T* p_ = nullptr;
};

// Owns a C resource released by `Release`.
template <class T, void (*Release)(T*)>
class CPtr {
 public:
  CPtr() = default;
  explicit CPtr(T* p) : p_(p) {}
  CPtr(const CPtr&) = delete;
  CPtr& operator=(const CPtr&) = delete;
  CPtr(CPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  CPtr& operator=(CPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ~CPtr() { reset(); }
  void reset() {
    if (p_) Release(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  T* release() { return std::exchange(p_, nullptr); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

inline void free_gchar(char* p) { g_free(p); }
using GCharPtr = CPtr<char, free_gchar>;
using GErrorPtr = CPtr<GError, g_error_free>;
using GBytesPtr = CPtr<GBytes, g_bytes_unref>;

}  // namespace fw
