#include "common/plugin/protocol/protocol.h"

#include <algorithm>
#include <array>

#include "common/runtime/util/base64.h"
#include "common/runtime/util/format.h"
#include "common/runtime/util/memory.h"

namespace protocol {

namespace {

// Appends "name:" in the plus form, nothing otherwise; a space before every
// member but the first.
void appendMember(std::string& out, bool plus, bool first, std::string_view name) {
  if (!first) out.push_back(' ');
  if (plus) {
    out.append(name);
    out.push_back(':');
  }
}

// Written like a map of lists in log lines: map[A:[x y] B:[z]].
void appendHeaders(std::string& out, const Headers& headers) {
  out.append("map[");
  bool first = true;
  for (const auto& [name, values] : headers.entries()) {
    if (!first) out.push_back(' ');
    first = false;
    out.append(name);
    out.append(":[");
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) out.push_back(' ');
      out.append(values[i]);
    }
    out.push_back(']');
  }
  out.push_back(']');
}

template <class Map>
void appendFlatMap(std::string& out, const Map& map) {
  out.append("map[");
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out.push_back(' ');
    first = false;
    out.append(key);
    out.push_back(':');
    util::AppendValue(out, value, 'v', false);
  }
  out.push_back(']');
}

}  // namespace

Request NewRequest() { return Request{}; }

Response NewResponse() { return Response{}; }

exception::Result<std::string> ReadAll(util::Reader& reader, std::size_t sizeHint) {
  constexpr std::size_t kMinRead = std::size_t{64} << 10;
  std::string all;
  all.reserve(sizeHint);
  util::PreferHugePages(all.data(), all.capacity());
  for (;;) {
    if (all.size() == all.capacity() || (sizeHint > 0 && all.size() >= sizeHint)) {
      // Full, or at the expected size: most likely the end, so look with a
      // small read before growing.
      std::array<char, 512> probe;
      auto n = reader.Read(probe);
      if (!n) return std::unexpected(std::move(n.error()));
      if (*n == 0) return all;
      all.append(probe.data(), *n);
    }
    if (all.capacity() - all.size() < kMinRead) {
      all.reserve(std::max(2 * all.capacity(), all.size() + kMinRead));
      util::PreferHugePages(all.data() + all.size(), all.capacity() - all.size());
    }
    // Straight into the string's free room: one read per pipe-full, no copy.
    std::size_t old = all.size();
    exception::Result<std::size_t> n = 0;
    all.resize_and_overwrite(all.capacity(), [&](char* data, std::size_t room) {
      n = reader.Read(std::span<char>(data + old, room - old));
      return old + (n ? *n : 0);
    });
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return all;
  }
}

void Response::SetError(ResponseStatus status, const exception::Error& error) {
  Status = status;
  Headers.SetKeyValue("Kestrivan-Plugin-Error-Code", error.message());
  Headers.SetKeyValue("Content-Type", "text/plain");
  std::string body = util::Sprintf("%+v", error);
  (void)MaterializeBody();  // what was produced before a failure still goes along
  if (Body) {
    // The agent gets what the handler had produced, byte for byte.
    body.append("\nContent (Base64 Encoded):\n");
    util::AppendBase64(body, *Body);
  }
  Body = std::move(body);
}

exception::Status Response::MaterializeBody() {
  if (!StreamedBody) return {};
  std::string text;
  util::StringWriter collect(text);
  BodyWriter write = std::move(StreamedBody);
  StreamedBody = nullptr;
  auto st = write(collect);
  Body = std::move(text);
  return st;
}

void Request::AppendText(std::string& out, bool plus) const {
  out.append("&{");
  appendMember(out, plus, true, "Path");
  out.append(Path);
  appendMember(out, plus, false, "Headers");
  appendHeaders(out, Headers);
  // The body is a stream: printing it would consume it.
  appendMember(out, plus, false, "Body");
  out.append(Body ? "<stream>" : "<nil>");
  appendMember(out, plus, false, "Params");
  appendFlatMap(out, Params);
  appendMember(out, plus, false, "Route");
  if (Route) {
    out.append(Route->Path);
  } else {
    out.append("<nil>");
  }
  appendMember(out, plus, false, "PathParams");
  if (PathParams) {
    appendFlatMap(out, *PathParams);
  } else {
    out.append("<nil>");
  }
  appendMember(out, plus, false, "TransactionID");
  out.append(TransactionID);
  out.push_back('}');
}

void Response::AppendText(std::string& out, bool plus) const {
  out.append("&{");
  appendMember(out, plus, true, "Headers");
  appendHeaders(out, Headers);
  appendMember(out, plus, false, "Body");
  out.append(StreamedBody ? std::string_view("<stream>") : Body ? std::string_view(*Body) : std::string_view("<nil>"));
  appendMember(out, plus, false, "Status");
  util::AppendInteger(out, Status, 'd');
  appendMember(out, plus, false, "TransactionID");
  out.append(TransactionID);
  out.push_back('}');
}

}  // namespace protocol
