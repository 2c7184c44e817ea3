#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/exception/error.h"

namespace exception {

// A coded error: a stable code, an optional cause, the call stack captured
// when it was made and optional extra data. Immutable once made; share it
// freely (through the Error value that New returns).
class Exception final : public Coded {
 public:
  using Data = std::map<std::string, std::string>;

  Exception(std::string errorCode, std::optional<exception::Error> inner,
            std::vector<std::uintptr_t> callers, std::optional<Data> data);

  // The message text: the code alone.
  const std::string& Error() const { return errorCode_; }
  const std::optional<Data>& GetData() const { return data_; }
  const std::string& GetErrorCode() const { return errorCode_; }
  const std::optional<exception::Error>& GetInnerError() const { return inner_; }
  // Return addresses, innermost first; the first is the caller of New.
  const std::vector<std::uintptr_t>& Callers() const { return callers_; }

  // Appends a rendering: verb 's' the code and a line feed; 'v' the verbose
  // rendering (code, data, first frame, cause); 'v' with plus the detailed one
  // (all frames, cause in detail). Any other verb appends nothing. Symbols are
  // looked up only here.
  void Format(std::string& out, char verb, bool plus) const override;

 private:
  std::string errorCode_;
  std::optional<exception::Error> inner_;
  std::vector<std::uintptr_t> callers_;
  std::optional<Data> data_;
};

// Makes a coded error with the call stack of its caller (at most 32 frames,
// the first being the function that called New). No data.
[[gnu::noinline]] exception::Error New(std::string_view errorCode,
                                       std::optional<exception::Error> inner);

}  // namespace exception
