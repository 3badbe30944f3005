#pragma once
// Failures travel as values: an operation returns its value or an error, which is a text for
// people and a kind for code that must answer differently (the script bridge's reply, a log).
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/log.h"

namespace pellora {

enum class ErrorKind {
  Platform,         // the system or a library failed; also every error that names no kind
  NotFound,         // no such command, window, file or entry
  NotAllowed,       // refused by a rule (the permission table, a scope)
  Unsupported,      // this platform has nothing behind the request
  InvalidArgument,  // the caller's input is malformed
};

struct Error {
  std::string text;
  ErrorKind kind = ErrorKind::Platform;
};

inline Error fail(std::string text, ErrorKind kind = ErrorKind::Platform) {
  return Error{std::move(text), kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  // A default value built where it stays, for records that are filled in after and cost more to
  // move than to build.
  explicit Result(std::in_place_t) : v_(std::in_place_index<0>) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const std::string& error() const { return std::get<1>(v_).text; }
  // The whole error, to pass on with its kind.
  const Error& failure() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success without a value.
struct Ok {};
using Status = Result<Ok>;
inline Status ok() { return Ok{}; }

// The one way to drop a failure the program has nothing to do about (a save at exit, a
// navigation the user asked for that the page then refuses): it is logged at debug level.
template <class T>
void ignore_failure(const Result<T>& result, std::string_view what) {
  if (!result) debug_log(std::string(what) + ": " + result.error());
}

}  // namespace pellora
