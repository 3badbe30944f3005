#pragma once
// Reference counting and QueryInterface for our own COM objects: a handler or options object
// derives from ComObject<Interfaces...> and implements the interfaces' methods only.
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#include "platform/win32/webview2/webview2_api.h"

namespace pellora::platform::win32::webview2 {

namespace api = pellora::webview2_api;

// The interfaces have no virtual destructor (COM has none); ours, below, is virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(wanted, IID_IUnknown)) {
      *out = static_cast<First*>(this);
    } else {
      find<First, Rest...>(wanted, out);
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  template <class I, class... More>
  void find(REFIID wanted, void** out) {
    if (IsEqualIID(wanted, api::iid_of<I>)) {
      *out = static_cast<I*>(this);
    } else if constexpr (sizeof...(More) > 0) {
      find<More...>(wanted, out);
    }
  }

  std::atomic<ULONG> references_{1};
};
#pragma GCC diagnostic pop

// A handler interface whose Invoke forwards to a function. Created with one reference, which
// the creator hands over or releases.
template <class Interface, class... Args>
class FunctionHandler final : public ComObject<Interface> {
 public:
  explicit FunctionHandler(std::function<HRESULT(Args...)> function)
      : function_(std::move(function)) {}
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  std::function<HRESULT(Args...)> function_;
};

// Holds one reference of a COM object and gives it back when dropped.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller owns.
  static ComRef adopt(T* raw) {
    ComRef ref;
    ref.raw_ = raw;
    return ref;
  }
  static ComRef share(T* raw) {
    if (raw) raw->AddRef();
    return adopt(raw);
  }
  ComRef(const ComRef& other) : raw_(other.raw_) {
    if (raw_) raw_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : raw_(std::exchange(other.raw_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(raw_, other.raw_);
    return *this;
  }
  ~ComRef() {
    if (raw_) raw_->Release();
  }
  T* get() const { return raw_; }
  T* operator->() const { return raw_; }
  explicit operator bool() const { return raw_ != nullptr; }
  // For an out parameter: drops the held reference and lets the callee fill in a new one.
  T** put() {
    *this = ComRef();
    return &raw_;
  }

 private:
  T* raw_ = nullptr;
};

// A string the runtime handed out (CoTaskMemAlloc'd) as a std::wstring, freeing it.
inline std::wstring take_string(LPWSTR text) {
  std::wstring value = text ? text : L"";
  CoTaskMemFree(text);
  return value;
}

// A copy of `text` for handing to the runtime, which frees it with CoTaskMemFree.
inline LPWSTR give_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

}  // namespace pellora::platform::win32::webview2
