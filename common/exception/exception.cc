#include "common/exception/exception.h"

// Placeholder until coded errors land.
namespace exception {

Exception::Exception(std::string errorCode, std::optional<exception::Error> inner,
                     std::vector<std::uintptr_t> callers, std::optional<Data> data)
    : errorCode_(std::move(errorCode)), inner_(std::move(inner)), callers_(std::move(callers)), data_(std::move(data)) {}

void Exception::Format(std::string& out, char verb, bool) const {
  if (verb != 's' && verb != 'v') return;
  out.append(errorCode_);
  out.push_back('\n');
}

Error Error::FromCoded(std::shared_ptr<const Exception> coded) {
  Error e(coded->GetErrorCode());
  e.coded_ = std::move(coded);
  return e;
}

Error New(std::string_view errorCode, std::optional<Error> inner) {
  return Error::FromCoded(std::make_shared<const Exception>(std::string(errorCode), std::move(inner),
                                                            std::vector<std::uintptr_t>{}, std::nullopt));
}

}  // namespace exception
