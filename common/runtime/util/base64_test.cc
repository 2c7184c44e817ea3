/*
 * Checks the Base64 encoder and both decoders. Known vectors are run in both directions, along
 * with appending, skipping CR and LF, and the exact input offset each kind of malformed text
 * reports. DecodeBase64InPlace must agree with DecodeBase64, both on short bad inputs and on long
 * texts whose first irregularity falls in different 64 KiB pieces. Random round trips over every
 * length from 0 to 299 cover all three tail sizes, with and without line breaks.
 */
#include "common/runtime/util/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace util {
namespace {

TEST(Base64, EncodesStandardAlphabetWithPadding) {
  struct Case {
    std::string bytes, text;
  };
  // Lengths 0 to 6 exercise no padding, "==" and "=". The two three-byte cases reach the
  // alphabet's last characters and its first.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xfb\xff\xbf", 3), "+/+/"},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.bytes;
    auto decoded = DecodeBase64(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(Base64, AppendKeepsWhatIsThere) {
  std::string out = "prefix:";
  AppendBase64(out, "foob");
  EXPECT_EQ(out, "prefix:Zm9vYg==");
}

TEST(Base64, DecodeSkipsLineBreaksAnywhere) {
  struct Case {
    std::string text, bytes;
  };
  // "Zm9vYg=\r\n=" shows that a line break may even split the two padding characters.
  const Case cases[] = {
      {"Zm9v\r\nYmFy", "foobar"},
      {"Z\nm\r9\nv", "foo"},
      {"\r\n\r\nZm9vYg==\r\n", "foob"},
      {"Zm9vYg=\r\n=", "foob"},
      {"\r\n", ""},
      // The bits below the last full byte are not checked.
      {"QR==", "A"},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeBase64(c.text);
    ASSERT_TRUE(decoded) << c.text << ": " << decoded.error().message();
    EXPECT_EQ(*decoded, c.bytes) << c.text;
  }
}

TEST(Base64, DecodeErrorsNameTheOffendingOffset) {
  struct Case {
    const char* why;
    std::string text;
    int offset;
  };
  // Worked offsets: for "QQ=A" the "=" follows two sextets, the next byte 'A' is not "=", so the
  // byte before it (2) is named. For "QQ=" the text ends where the second "=" should be, so the
  // end (3) is named. For "S\r\n" one character is held at the end (3), giving 3 - 1 = 2. For
  // "QU\r\nJ", 5 - 3 = 2.
  const Case cases[] = {
      {"byte outside the alphabet", "QU!D", 2},
      {"space", "QUJD QUJD", 4},
      {"high byte", "QUJD\x80", 4},
      {"URL-safe alphabet", "QU-_", 2},
      {"missing padding", "QUJDRA", 4},
      {"lone character", "Q", 0},
      {"padding too early", "Q===", 1},
      {"padding first", "=QUJ", 0},
      {"group of padding", "QUJD====", 4},
      {"half of a double padding", "QQ=", 3},
      {"padding then data names the first =", "QQ=A", 2},
      {"padding then a character of the alphabet", "wg=+", 2},
      {"data after padding", "QQ==QUJD", 4},
      {"data after single padding", "QUJ=A", 4},
      {"offset counts line breaks", "QUJD\r\n!", 6},
      {"short group counts back from the end, line breaks included", "QU\r\nJ", 2},
      {"lone character then CR", "i\r", 1},
      {"lone character then CR LF", "S\r\n", 2},
      {"line break between the two =", "QQ=\n+", 3},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeBase64(c.text);
    ASSERT_FALSE(decoded) << c.why;
    EXPECT_EQ(decoded.error().message(), "illegal base64 data at input byte " + std::to_string(c.offset))
        << c.why;
    // In place: the same error.
    std::string text = c.text;
    // The in-place call on the same text must give the very same message, so both decoders are
    // checked against one expectation.
    auto inPlace = DecodeBase64InPlace(text);
    ASSERT_FALSE(inPlace) << c.why;
    EXPECT_EQ(inPlace.error().message(), decoded.error().message()) << c.why;
  }
}

// A long text is decoded in place piece by piece; whatever lies after the
// plain part, the result and the error offsets are those of the whole text.
TEST(Base64, LongTextInPlaceAgreesWithTheWholeDecodeWhereverItTurns) {
  std::mt19937 rng(11);
  std::string bytes(300000, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  // 400000 characters is six full 64 KiB pieces (393216) and a final piece of 6784, so 65536 and
  // 393216 fall on piece starts.
  const std::string plain = EncodeBase64(bytes);  // 400000 characters
  struct Case {
    const char* why;
    std::size_t at;
    std::string insert;
    std::size_t cut = 0;  // characters dropped from the end
  };
  // 150001 and 262147 fall inside a piece and also make the length no longer a multiple of four.
  // "QQ==" at 131072 starts the third piece with padding that is not at the end, which the piece
  // check rejects, so that the careful decoder takes over with its offsets based at 131072.
  const Case cases[] = {
      {"plain", 0, ""},
      {"line break in the third piece", 150001, "\r\n"},
      {"line break at a piece's first byte", 65536, "\n"},
      {"bad byte far in", 262147, "!"},
      {"bad byte at the last piece's start", 393216, "*"},
      {"short end", 0, "", 1},
      {"padding in the middle", 131072, "QQ=="},
  };
  for (const auto& c : cases) {
    std::string text = plain;
    text.insert(c.at, c.insert);
    text.resize(text.size() - c.cut);
    auto whole = DecodeBase64(text);
    auto inPlace = DecodeBase64InPlace(text);
    ASSERT_EQ(inPlace.has_value(), whole.has_value()) << c.why;
    if (whole) {
      // EXPECT_TRUE on the comparison keeps a failure from printing both 300000-byte strings.
      EXPECT_TRUE(text == *whole) << c.why;
    } else {
      EXPECT_EQ(inPlace.error().message(), whole.error().message()) << c.why;
    }
  }
}

// Clean text takes a fast path and text with line breaks a careful one; both
// must agree with the encoder for every tail length.
TEST(Base64, RoundTripsRandomBytesWithAndWithoutLineBreaks) {
  std::mt19937 rng(7);
  for (std::size_t n = 0; n < 300; ++n) {
    std::string bytes(n, '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    std::string text = EncodeBase64(bytes);
    // Every 3 input bytes become 4 characters, with a partial group padded to 4: n = 4 gives 8.
    ASSERT_EQ(text.size(), (n + 2) / 3 * 4);

    auto plain = DecodeBase64(text);
    ASSERT_TRUE(plain) << n;
    EXPECT_EQ(*plain, bytes) << n;

    std::string wrapped;
    // Seven is coprime with four, so the inserted CR LF pairs land at every position within a
    // group across the text.
    for (std::size_t i = 0; i < text.size(); i += 7) wrapped.append(text.substr(i, 7)).append("\r\n");
    auto unwrapped = DecodeBase64(wrapped);
    ASSERT_TRUE(unwrapped) << n;
    EXPECT_EQ(*unwrapped, bytes) << n;

    // The loop variable is a copy, so each in-place decode works on its own string and leaves text
    // and wrapped unchanged.
    for (std::string inPlace : {text, wrapped}) {
      ASSERT_TRUE(DecodeBase64InPlace(inPlace)) << n;
      EXPECT_EQ(inPlace, bytes) << n;
    }
  }
}

}  // namespace
}  // namespace util
