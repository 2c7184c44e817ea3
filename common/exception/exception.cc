/*
 * Builds and renders coded errors. New records its caller's return addresses and wraps a new
 * Exception in an Error. Format turns the stored code, data, addresses and cause into text,
 * resolving symbols only at that point. The cause goes through util::AppendError, so a chain of
 * coded errors nests.
 */
#include "common/exception/exception.h"

#include "common/runtime/util/format.h"
#include "common/runtime/util/stack.h"

namespace exception {

namespace {

// Cap on the number of return addresses kept per error.
constexpr std::size_t kMaxCallers = 32;

// "\t\t<function>\n\t<file>:<line>\n" for one return address.
void appendFrame(std::string& out, std::uintptr_t returnAddress) {
  util::SourceFrame frame = util::Symbolize(returnAddress);
  // A frame with no function name prints as unknown, unknown:0, even when a file was found.
  bool resolved = !frame.function.empty();
  out.append("\t\t");
  out.append(resolved ? frame.function : "unknown");
  out.append("\n\t");
  out.append(resolved && !frame.file.empty() ? frame.file : "unknown");
  out.push_back(':');
  util::AppendInteger(out, resolved ? frame.line : 0, 'd');
  out.push_back('\n');
}

void appendData(std::string& out, const Exception::Data& data) {
  out.append("map[");
  bool first = true;
  // Data is a std::map, so pairs come out sorted by key and separated by spaces.
  for (const auto& [key, value] : data) {
    if (!first) out.push_back(' ');
    first = false;
    out.append(key).append(":").append(value);
  }
  out.push_back(']');
}

}  // namespace

Exception::Exception(std::string errorCode, std::optional<exception::Error> inner,
                     std::vector<std::uintptr_t> callers, std::optional<Data> data)
    : errorCode_(std::move(errorCode)), inner_(std::move(inner)), callers_(std::move(callers)), data_(std::move(data)) {}

void Exception::Format(std::string& out, char verb, bool plus) const {
  if (verb == 's') {
    out.append(errorCode_).push_back('\n');
    return;
  }
  if (verb != 'v') return;
  out.append(errorCode_).push_back('\n');
  if (data_ && !data_->empty()) {
    out.append("\tdata-");
    appendData(out, *data_);
    out.push_back('\n');
  }
  // Without plus only the first frame is printed; with an empty stack none is.
  std::size_t frames = plus ? callers_.size() : std::min<std::size_t>(1, callers_.size());
  for (std::size_t i = 0; i < frames; ++i) appendFrame(out, callers_[i]);
  if (inner_) {
    // The cause keeps the 'v' verb and the plus flag, and gets its own line feed after it.
    util::AppendError(out, *inner_, 'v', plus);
    out.push_back('\n');
  }
}

const Exception* Error::coded() const { return static_cast<const Exception*>(coded_.get()); }

Error New(std::string_view errorCode, std::optional<Error> inner) {
  // Our own return address marks where the caller's stack begins, however the
  // compiler arranged the frames between here and the unwinder.
  auto first = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  std::vector<std::uintptr_t> callers = util::CaptureStack(first, kMaxCallers);
  auto coded =
      std::make_shared<const Exception>(std::string(errorCode), std::move(inner), std::move(callers), std::nullopt);
  return Error::FromCoded(std::string(errorCode), std::move(coded));
}

}  // namespace exception
