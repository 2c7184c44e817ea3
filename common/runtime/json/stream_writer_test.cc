/*
 * Checks that json::EncodeTo gives exactly the bytes of Encode, including texts long enough to be
 * streamed in pieces, and that it stops at the first failed write. Collect records the text and
 * counts the writes; FailAfter fails every write after a set number of successful ones.
 */
#include "common/runtime/json/stream_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

struct Result {
  std::string id;
  std::string out;
  std::string err;
  std::string note;
  int code = 0;

  // err and note have kOmitEmpty, so the cases test members both left out and present.
  static constexpr auto kJsonFields =
      std::tuple{Field("id", &Result::id), Field("out", &Result::out), Field("err", &Result::err, kOmitEmpty),
                 Field("note", &Result::note, kOmitEmpty), Field("code", &Result::code)};
};

class Collect final : public util::Writer {
 public:
  exception::Status Write(std::string_view data) override {
    ++writes;
    text.append(data);
    return {};
  }
  std::string text;
  int writes = 0;
};

class FailAfter final : public util::Writer {
 public:
  explicit FailAfter(int ok) : ok_(ok) {}
  exception::Status Write(std::string_view) override {
    ++writes;
    if (writes > ok_) return exception::Fail("write: broken pipe");
    return {};
  }
  int writes = 0;

 private:
  int ok_;
};

// The result is a whole number of pieces, so it may be longer than size.
std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  while (text.size() < size) text += piece;
  return text;
}

// Long texts go out piece by piece; the bytes must be those of Encode, also
// where a piece ends inside a multi-byte character or an invalid sequence.
TEST(EncodeTo, WritesTheBytesOfEncode) {
  // 3 MiB, well above the 256 KiB from which stream_writer.h streams a text.
  const std::size_t big = std::size_t{3} << 20;
  struct Case {
    const char* name;
    Result record;
  } cases[] = {
      {"small record", Result{"x", "hello\n", "", "", 1}},
      {"output of short lines", Result{"y", repeated("y\n", big), "", "", 0}},
      {"invalid UTF-8 and separators", Result{"z", repeated("\xe2\x80\xa8\xff\xc3\xa9\xf0\x9f\x98\x80<&>\x01", big),
                                              repeated("e\xe2\x82", big + 7), "n", 2}},
      {"plain text", Result{"p", repeated("the quick brown fox ", big), "", "", 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want = Encode(c.record);
    Collect out;
    ASSERT_TRUE(EncodeTo(out, c.record).has_value());
    EXPECT_TRUE(out.text == want) << "differs from Encode";
    if (c.record.out.size() >= big) {
      // A streamed text produces a write per piece, so a small count would mean it was sent whole.
      EXPECT_GT(out.writes, 2) << "written in one piece";
    }
  }
}

TEST(EncodeTo, StopsAtTheFirstWriteError) {
  FailAfter out(1);
  auto st = EncodeTo(out, Result{"y", repeated("y\n", std::size_t{4} << 20), "", "", 0});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "write: broken pipe");
  // The first write carries the opening and the first piece, and the second write fails. After
  // that the status stops the loop and the final flush, giving exactly 2 writes.
  EXPECT_EQ(out.writes, 2);
}

}  // namespace
}  // namespace json
