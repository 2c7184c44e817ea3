#include "common/runtime/util/format.h"

#include <charconv>

#include "common/exception/exception.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/time_text.h"

namespace util {

namespace {

void appendMarker(std::string& out, char verb, bool plus, std::string_view what) {
  out.append("%!");
  if (plus) out.push_back('+');
  out.push_back(verb);
  out.append(what);
}

}  // namespace

void AppendInteger(std::string& out, long long value, char) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendUnsigned(std::string& out, unsigned long long value, char) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendDouble(std::string& out, double value) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

void AppendError(std::string& out, const exception::Error& error, char verb, bool plus) {
  if (error.coded()) {
    error.coded()->Format(out, verb == 'd' ? 'v' : verb, plus);
    return;
  }
  out.append(error.message());
}

void AppendDuration(std::string& out, std::chrono::nanoseconds value) {
  out.append(DurationString(value));
}

void AppendTime(std::string& out, const Time& value) { AppendRFC3339(out, value); }

void AppendFormat(std::string& out, std::string_view format, std::span<const FormatArg> args) {
  std::size_t next = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    std::size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    bool plus = false;
    while (i < format.size() && format[i] == '+') {
      plus = true;
      ++i;
    }
    if (i >= format.size()) {
      out.append("%!(NOVERB)");
      break;
    }
    char verb = format[i++];
    if (verb == '%' && !plus) {
      out.push_back('%');
      continue;
    }
    if (next >= args.size()) {
      appendMarker(out, verb, plus, "(MISSING)");
      continue;
    }
    const FormatArg& arg = args[next++];
    switch (verb) {
      case 's':
      case 'd':
      case 'v':
        arg.append(out, arg.value, verb, plus);
        break;
      default:
        appendMarker(out, verb, plus, "(");
        arg.append(out, arg.value, 'v', plus);
        out.push_back(')');
    }
  }
  if (next < args.size()) {
    out.append("%!(EXTRA ");
    for (std::size_t k = next; k < args.size(); ++k) {
      if (k > next) out.append(", ");
      args[k].append(out, args[k].value, 'v', false);
    }
    out.push_back(')');
  }
}

}  // namespace util
