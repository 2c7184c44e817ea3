#pragma once

// Writing a record as JSON straight to a stream, for records that hold long
// texts (a script's whole output): the text is escaped a piece at a time, so
// its escaped form never exists whole beside it.

#include <string>
#include <type_traits>

#include "common/exception/error.h"
#include "common/runtime/json/writer.h"
#include "common/runtime/util/io.h"
#include "common/runtime/util/memory.h"

namespace json {

namespace stream_internal {

// Texts from this length on are escaped piece by piece.
inline constexpr std::size_t kStreamFrom = std::size_t{256} << 10;
// Input bytes escaped per piece.
inline constexpr std::size_t kPiece = std::size_t{256} << 10;

class Streamer {
 public:
  explicit Streamer(util::Writer& out) : out_(out) {}

  std::string& buffer() { return buffer_; }

  // Appends `text` as a string literal, writing out each escaped piece and
  // releasing the text's spent pages.
  void LongText(std::string& text) {
    buffer_.push_back('"');
    std::size_t done = 0;
    std::size_t released = 0;
    while (done < text.size() && status_) {
      done = AppendStringPiece(buffer_, text, done, kPiece);
      Flush();
      util::ReleasePages(text.data() + released, done - released);
      released = done;
    }
    buffer_.push_back('"');
  }

  void Flush() {
    if (status_ && !buffer_.empty()) status_ = out_.Write(buffer_);
    buffer_.clear();
  }

  exception::Status Finish() {
    Flush();
    return std::move(status_);
  }

 private:
  util::Writer& out_;
  std::string buffer_;
  exception::Status status_;
};

template <class R, class F>
void StreamMember(Streamer& s, R& record, const F& field, bool& first) {
  auto& member = record.*(field.member);
  if ((field.flags & kOmitEmpty) && writer_internal::IsEmpty(member)) return;
  std::string& out = s.buffer();
  if (!first) out.push_back(',');
  first = false;
  AppendString(out, field.key);
  out.push_back(':');
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(member)>, std::string>) {
    if (member.size() >= kStreamFrom) {
      s.LongText(member);
      return;
    }
  }
  AppendJson(out, member);
}

}  // namespace stream_internal

// Writes `record` to `out`, byte for byte as Encode would give it. Takes the
// record by value because it spends its long texts (their memory is given
// back while they are written). Returns the first write error; nothing more
// is written after it.
template <Record R>
exception::Status EncodeTo(util::Writer& out, R record) {
  stream_internal::Streamer s(out);
  s.buffer().push_back('{');
  bool first = true;
  std::apply([&](const auto&... field) { (stream_internal::StreamMember(s, record, field, first), ...); },
             R::kJsonFields);
  s.buffer().push_back('}');
  return s.Finish();
}

}  // namespace json
