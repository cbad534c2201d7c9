// The result of an operation that can fail in an expected way: ok, or a kind of
// failure with the text the user sees for it. The kind is for the code that
// reacts (a full queue is waited on, a stopped scheduler is not); the text is
// passed on unchanged, so reports read as they always have.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace util {

class [[nodiscard]] Status {
 public:
  enum class Code : uint8_t {
    kOk,
    kFull,              // a bounded queue has no room
    kMarkedForRemoval,  // the target is being removed; a retry gets a new one
    kStopped,           // the service no longer accepts work
    kInvalidInput,      // the input lies outside its format
    kTruncated,         // the input ends before its fixed part does
    kNotFound,          // no such entry or value
    kAlreadyExists,     // the name is taken
    kIOError,           // the system reported a failure
  };

  // Ok.
  Status() = default;

  static Status OK() { return Status(); }
  static Status Full(std::string msg) { return Status(Code::kFull, std::move(msg)); }
  static Status MarkedForRemoval(std::string msg) {
    return Status(Code::kMarkedForRemoval, std::move(msg));
  }
  static Status Stopped(std::string msg) { return Status(Code::kStopped, std::move(msg)); }
  static Status InvalidInput(std::string msg) {
    return Status(Code::kInvalidInput, std::move(msg));
  }
  static Status Truncated(std::string msg) { return Status(Code::kTruncated, std::move(msg)); }
  static Status NotFound(std::string msg) { return Status(Code::kNotFound, std::move(msg)); }
  static Status IOError(std::string msg) { return Status(Code::kIOError, std::move(msg)); }
  static Status AlreadyExists(std::string msg) {
    return Status(Code::kAlreadyExists, std::move(msg));
  }

  bool ok() const { return code_ == Code::kOk; }
  bool IsFull() const { return code_ == Code::kFull; }
  bool IsMarkedForRemoval() const { return code_ == Code::kMarkedForRemoval; }
  bool IsStopped() const { return code_ == Code::kStopped; }
  bool IsInvalidInput() const { return code_ == Code::kInvalidInput; }
  bool IsTruncated() const { return code_ == Code::kTruncated; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsIOError() const { return code_ == Code::kIOError; }
  bool IsAlreadyExists() const { return code_ == Code::kAlreadyExists; }
  Code code() const { return code_; }

  // The text shown for the failure, "" when ok. No prefix is added: it is the
  // text as the system words it.
  const std::string& message() const { return msg_; }
  std::string ToString() const { return msg_; }

  friend bool operator==(const Status& a, const Status& b) {
    return a.code_ == b.code_ && a.msg_ == b.msg_;
  }

 private:
  Status(Code code, std::string msg) : code_(code), msg_(std::move(msg)) {}

  Code code_ = Code::kOk;
  std::string msg_;
};

// Readable failures in test output.
inline std::ostream& operator<<(std::ostream& os, const Status& s) {
  return os << (s.ok() ? std::string("OK") : s.message());
}

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] StatusOr {
 public:
  StatusOr(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  // `status` must not be ok: an ok result carries a value.
  StatusOr(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  // The value; throws std::bad_optional_access when there is none.
  const T& value() const& { return value_.value(); }
  T& value() & { return value_.value(); }
  T&& value() && { return std::move(value_).value(); }
  T value_or(T def) const& { return value_.value_or(std::move(def)); }

 private:
  Status status_;
  std::optional<T> value_;
};

}  // namespace util
