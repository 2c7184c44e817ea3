#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace exception {

class Exception;

// An error value: the message text that the agent and the log see. A coded
// error (see exception.h) also carries its code, cause and call stack; its
// message text is the code alone.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  explicit Error(std::string_view message) : message_(message) {}
  explicit Error(const char* message) : message_(message) {}

  // Wraps a coded error; the message text becomes its code.
  static Error FromCoded(std::shared_ptr<const Exception> coded);

  const std::string& message() const { return message_; }
  // The coded error behind this value, or nullptr for a plain error.
  const std::shared_ptr<const Exception>& coded() const { return coded_; }

 private:
  std::string message_;
  std::shared_ptr<const Exception> coded_;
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
