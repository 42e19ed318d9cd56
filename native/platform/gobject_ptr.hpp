#pragma once

// Owning handles for GLib, GObject and WebKit objects, so every reference taken is dropped.

#include <glib-object.h>

#include <memory>

namespace veltrin::platform {

template <typename T>
struct GObjectUnref {
    void operator()(T* object) const noexcept {
        if (object != nullptr) g_object_unref(object);
    }
};

// Takes over one reference.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref<T>>;

// Adds a reference and owns it.
template <typename T>
GObjectPtr<T> ref_object(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr<T>(object);
}

struct GFree {
    void operator()(void* memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

struct GErrorFree {
    void operator()(GError* error) const noexcept {
        if (error != nullptr) g_error_free(error);
    }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GStrvFree {
    void operator()(char** strings) const noexcept { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<char*, GStrvFree>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept {
        if (bytes != nullptr) g_bytes_unref(bytes);
    }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

// Receives a GError out-parameter and owns what was put there.
class GErrorOut {
public:
    GErrorOut() = default;
    GErrorOut(const GErrorOut&) = delete;
    GErrorOut& operator=(const GErrorOut&) = delete;
    ~GErrorOut() {
        if (error_ != nullptr) g_error_free(error_);
    }
    GError** out() noexcept { return &error_; }
    explicit operator bool() const noexcept { return error_ != nullptr; }
    const char* message() const noexcept { return error_ != nullptr ? error_->message : ""; }

private:
    GError* error_ = nullptr;
};

}  // namespace veltrin::platform
