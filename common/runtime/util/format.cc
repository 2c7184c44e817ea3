#include "common/runtime/util/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/exception/error.h"
#include "common/runtime/util/duration.h"
#include "common/runtime/util/time_text.h"
#include "common/runtime/util/utf8.h"

namespace util {

namespace {

// One directive: "%", flags, an optional width and precision, then the verb.
struct Directive {
  bool plus = false;
  bool minus = false;
  bool zero = false;
  std::size_t width = 0;
  std::string_view verb;  // one character, possibly several UTF-8 bytes
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads flags, width, precision and verb after a "%" at `i`; false when the
// format ends first. Flags other than "+", "-" and "0" and the precision are
// read so that they stay part of the directive, but change nothing.
bool readDirective(std::string_view format, std::size_t& i, Directive& d) {
  for (; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '+') d.plus = true;
    else if (c == '-') d.minus = true;
    else if (c == '0') d.zero = true;
    else if (c != '#' && c != ' ') break;
  }
  // Wider fields than this are surely a mistake; stop growing the line.
  constexpr std::size_t kMaxWidth = 1'000'000;
  for (; i < format.size() && isDigit(format[i]); ++i) {
    d.width = std::min(kMaxWidth, d.width * 10 + static_cast<std::size_t>(format[i] - '0'));
  }
  if (i + 1 < format.size() && format[i] == '.') {
    for (++i; i < format.size() && isDigit(format[i]); ++i) {
    }
  }
  if (i >= format.size()) return false;
  const std::size_t length = Utf8Length(format.substr(i));
  // A stray byte reads as U+FFFD, so a marker never splits a character.
  d.verb = length == 0 ? std::string_view("\uFFFD") : format.substr(i, length);
  i += length == 0 ? 1 : length;
  return true;
}

void appendMarker(std::string& out, const Directive& d, std::string_view what) {
  out.append("%!");
  if (d.plus) out.push_back('+');
  out.append(d.verb);
  out.append(what);
}

std::size_t countCharacters(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !IsUtf8Continuation(static_cast<unsigned char>(c));
  return n;
}

// Pads what was appended from `from` on to the directive's width: blanks on
// the left, on the right with "-", or zeros after any sign with "0".
void pad(std::string& out, std::size_t from, const Directive& d) {
  const std::size_t shown = countCharacters(std::string_view(out).substr(from));
  if (shown >= d.width) return;
  const std::size_t missing = d.width - shown;
  if (d.minus) {
    out.append(missing, ' ');
  } else if (d.zero) {
    const bool signed_ = from < out.size() && (out[from] == '-' || out[from] == '+');
    out.insert(from + (signed_ ? 1 : 0), missing, '0');
  } else {
    out.insert(from, missing, ' ');
  }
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
  if (std::isnan(value)) {
    out.append("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.append(value > 0 ? "+Inf" : "-Inf");
    return;
  }
  // The fewest digits that read back to the same value, in positional form
  // for exponents -4 to 5 and in exponent form (1e+06, 2.5e-05) outside.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view scientific(buf, r.ptr);
  int exponent = 0;
  const std::string_view exponentText = scientific.substr(scientific.find('e') + 1);
  std::from_chars(exponentText.data() + (exponentText[0] == '+' ? 1 : 0),
                  exponentText.data() + exponentText.size(), exponent);
  if (exponent < -4 || exponent >= 6) {
    out.append(scientific);
    return;
  }
  r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  out.append(buf, r.ptr);
}

void AppendError(std::string& out, const exception::Error& error, char verb, bool plus) {
  if (error.isCoded()) {
    error.FormatCoded(out, verb == 'd' ? 'v' : verb, plus);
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
    Directive d;
    if (!readDirective(format, i, d)) {
      out.append("%!(NOVERB)");
      break;
    }
    if (d.verb == "%") {
      out.push_back('%');  // takes no argument, whatever the flags
      continue;
    }
    if (next >= args.size()) {
      appendMarker(out, d, "(MISSING)");
      continue;
    }
    const FormatArg& arg = args[next++];
    const std::size_t from = out.size();
    if (d.verb == "s" || d.verb == "d" || d.verb == "v") {
      arg.append(out, arg.value, d.verb[0], d.plus);
      if (d.width > 0) pad(out, from, d);
    } else {
      appendMarker(out, d, "(");
      arg.append(out, arg.value, 'v', d.plus);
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
