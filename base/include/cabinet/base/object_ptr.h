/*
 * Ties the lifetime of GLib objects, strings, errors and other values to C++ scope: an owner holds
 * one pointer or null and frees it in its destructor. Move construction leaves the source null,
 * while move assignment swaps. Only ObjectPtr can be copied, because a GObject can take another
 * reference. A pointer from get() is borrowed and must not be freed by the caller.
 */
#pragma once

#include <glib-object.h>

#include <utility>

namespace cabinet::glib {

// Owns one reference to a GObject. Adopt a new reference with `adopt`, take an
// extra one with `ref`.
template <typename T>
class ObjectPtr {
 public:
  ObjectPtr() = default;
  ObjectPtr(std::nullptr_t) {}
  static ObjectPtr adopt(T* object) { return ObjectPtr(object); }
  // For a borrowed pointer: the caller's own reference stays untouched. A floating reference is
  // not sunk here.
  static ObjectPtr ref(T* object) {
    if (object) g_object_ref(object);
    return ObjectPtr(object);
  }
  ObjectPtr(const ObjectPtr& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  ObjectPtr(ObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // Taking `other` by value serves copy and move alike. After the swap it holds the old object and
  // unrefs it when destroyed, so self-assignment is harmless.
  ObjectPtr& operator=(ObjectPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ObjectPtr() {
    if (object_) g_object_unref(object_);
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  // The caller takes over the reference and must unref it.
  T* release() noexcept { return std::exchange(object_, nullptr); }
  void reset() { *this = ObjectPtr(); }

 private:
  // Private, so callers have to choose between adopt and ref.
  explicit ObjectPtr(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// Owns a block of memory freed with g_free (strings from GLib).
class CharPtr {
 public:
  CharPtr() = default;
  explicit CharPtr(char* text) : text_(text) {}
  CharPtr(CharPtr&& other) noexcept : text_(std::exchange(other.text_, nullptr)) {}
  // The old text passes to `other` and is freed when that is destroyed, not here.
  CharPtr& operator=(CharPtr&& other) noexcept {
    std::swap(text_, other.text_);
    return *this;
  }
  CharPtr(const CharPtr&) = delete;
  CharPtr& operator=(const CharPtr&) = delete;
  ~CharPtr() { g_free(text_); }

  char* get() const noexcept { return text_; }
  explicit operator bool() const noexcept { return text_ != nullptr; }

 private:
  char* text_ = nullptr;
};

// Owns a GError.
class ErrorPtr {
 public:
  ErrorPtr() = default;
  ErrorPtr(ErrorPtr&& other) noexcept : error_(std::exchange(other.error_, nullptr)) {}
  ErrorPtr(const ErrorPtr&) = delete;
  ErrorPtr& operator=(const ErrorPtr&) = delete;
  ~ErrorPtr() {
    if (error_) g_error_free(error_);
  }
  // GLib expects the location to hold null before a call reports into it, so an earlier error is
  // freed first and one ErrorPtr can serve several calls.
  GError** out() noexcept {
    if (error_) g_clear_error(&error_);
    return &error_;
  }
  GError* get() const noexcept { return error_; }
  GError* operator->() const noexcept { return error_; }
  explicit operator bool() const noexcept { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// Owns a GLib boxed or ref-counted value released with `Unref`, e.g.
// Handle<GBytes, g_bytes_unref>.
template <typename T, void (*Unref)(T*)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T* value) : value_(value) {}
  Handle(Handle&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    // The check keeps null from `Unref`, which need not accept it.
    if (value_) Unref(value_);
  }
  T* get() const noexcept { return value_; }
  T* release() noexcept { return std::exchange(value_, nullptr); }
  explicit operator bool() const noexcept { return value_ != nullptr; }

 private:
  T* value_ = nullptr;
};

}  // namespace cabinet::glib
