#pragma once

// Owned COM references and the small callback objects the web view calls back into.

#include <objbase.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace veltrin::platform {

// Holds one reference to a COM object and releases it when it goes out of scope.
template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(const ComPtr& other) noexcept : object_(other.object_) {
        if (object_ != nullptr) object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes a reference the caller already holds (an out parameter just filled).
    static ComPtr adopt(T* object) noexcept {
        ComPtr owned;
        owned.object_ = object;
        return owned;
    }
    // Adds a reference of its own to an object someone else holds.
    static ComPtr share(T* object) noexcept {
        if (object != nullptr) object->AddRef();
        return adopt(object);
    }

    void reset() noexcept {
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
    }
    [[nodiscard]] T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }
    // For out parameters: releases what is held and answers the slot to fill.
    T** put() noexcept {
        reset();
        return &object_;
    }

private:
    T* object_ = nullptr;
};

// A COM object implementing the one-method callback interface `Interface` (identifier `iid`)
// with a function. The web view holds it by reference count; it deletes itself with the last.
template <typename Interface, typename... Args>
class Callback final : public Interface {
public:
    Callback(const IID& iid, std::function<HRESULT(Args...)> invoke)
        : iid_(iid), invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) std::unique_ptr<Callback> last(this);
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

private:
    std::atomic<ULONG> references_{1};
    IID iid_;
    std::function<HRESULT(Args...)> invoke_;
};

// A new callback object, with the one reference the caller owns.
template <typename Interface, typename... Args, typename Function>
ComPtr<Interface> make_callback(const IID& iid, Function function) {
    auto callback = std::make_unique<Callback<Interface, Args...>>(
        iid, std::function<HRESULT(Args...)>(std::move(function)));
    return ComPtr<Interface>::adopt(callback.release());
}

}  // namespace veltrin::platform
