#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace exception {

class Exception;

// What the error value needs of a coded error: its rendering. The coded
// error itself (exception.h) sits in a layer above the formatter it uses.
class Coded {
 public:
  virtual ~Coded() = default;
  // See Exception::Format.
  virtual void Format(std::string& out, char verb, bool plus) const = 0;
};

// An error value: the message text that the agent and the log see. A coded
// error (see exception.h) also carries its code, cause and call stack; its
// message text is the code alone.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  explicit Error(std::string_view message) : message_(message) {}
  explicit Error(const char* message) : message_(message) {}

  // Wraps a coded error; the message text becomes `code`.
  static Error FromCoded(std::string code, std::shared_ptr<const Coded> coded) {
    Error e(std::move(code));
    e.coded_ = std::move(coded);
    return e;
  }

  const std::string& message() const { return message_; }
  bool isCoded() const { return coded_ != nullptr; }
  // The coded error behind this value, or nullptr for a plain error. Defined
  // with Exception (exception.cc).
  const Exception* coded() const;
  // Appends the coded error's rendering; a plain error appends nothing.
  void FormatCoded(std::string& out, char verb, bool plus) const {
    if (coded_) coded_->Format(out, verb, plus);
  }

 private:
  std::string message_;
  std::shared_ptr<const Coded> coded_;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string_view message) {
  return std::unexpected<Error>(Error(message));
}
inline std::unexpected<Error> Fail(Error error) {
  return std::unexpected<Error>(std::move(error));
}

}  // namespace exception
