// Throughput of the JSON string escaping, of decoding a task input that holds
// a large script, and of the Base64 codec.

#include <benchmark/benchmark.h>

#include <string>

#include "common/runtime/json/reader.h"
#include "common/runtime/json/writer.h"
#include "common/runtime/util/base64.h"

namespace {

// 10 << 20 is 10 MiB, 10,485,760 bytes.
constexpr std::size_t kTenMB = 10 << 20;

// Shell-script-like text: lines of plain ASCII.
std::string scriptText(std::size_t size) {
  // The line is 63 bytes, so 1 << 20 (1,048,576) needs 16,645 copies (1,048,635 bytes), and resize
  // then cuts 59 bytes from the end.
  const std::string line = "apt-get install -y --only-upgrade package-name-1.2.3 || exit 1\n";
  std::string out;
  // One spare line of capacity lets the last append, which may overshoot `size`, fit without
  // growing.
  out.reserve(size + line.size());
  while (out.size() < size) out += line;
  out.resize(size);
  return out;
}

// A linear congruential generator with the fixed seed 12345 gives the same bytes on every run,
// taking the top eight bits of each state as one byte.
std::string randomBytes(std::size_t size) {
  std::string out(size, '\0');
  std::uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1664525 + 1013904223;
    b = static_cast<char>(x >> 24);
  }
  return out;
}

// clear keeps the output's capacity, so later iterations time the escaping rather than growth, and
// the rate counts input bytes, not escaped ones.
void escapeBench(benchmark::State& state, const std::string& text) {
  std::string out;
  for (auto _ : state) {
    out.clear();
    json::AppendString(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_EscapePlainAscii(benchmark::State& state) {
  std::string text = scriptText(1 << 20);
  // Unlike BM_EscapeScriptLines, this text keeps no line feeds to escape.
  for (auto& c : text) {
    if (c == '\n') c = ' ';
  }
  escapeBench(state, text);
}
BENCHMARK(BM_EscapePlainAscii);

// One escape per line.
void BM_EscapeScriptLines(benchmark::State& state) { escapeBench(state, scriptText(1 << 20)); }
BENCHMARK(BM_EscapeScriptLines);

// Mostly two- and three-byte characters, each checked for valid UTF-8.
void BM_EscapeUtf8Text(benchmark::State& state) {
  // Whole pieces are appended, so the text ends a little past 1 MiB.
  std::string text;
  while (text.size() < (1 << 20)) text += "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 10, \xe6\x97\xa5\xe6\x9c\xac ";
  escapeBench(state, text);
}
BENCHMARK(BM_EscapeUtf8Text);

struct PluginScript {
  std::string Executor;
  std::string Body;
  // kJsonFields pairs each JSON key with the member it fills.
  static constexpr auto kJsonFields =
      std::tuple{json::Field("executor", &PluginScript::Executor), json::Field("body", &PluginScript::Body)};
};

struct InstallInput {
  std::string ExecutionID;
  std::string Name;
  PluginScript Script;
  static constexpr auto kJsonFields =
      std::tuple{json::Field("executionID", &InstallInput::ExecutionID), json::Field("name", &InstallInput::Name),
                 json::Field("script", &InstallInput::Script)};
};

// A task input whose script text is 10 MB (one escaped line feed per line).
void BM_DecodeTaskInputWithLargeScript(benchmark::State& state) {
  InstallInput input{"e-42", "patch", PluginScript{"bash", scriptText(kTenMB)}};
  // Encoding escapes one line feed per line, so `text` is longer than 10 MiB, and the rate below
  // counts that encoded text.
  std::string text = json::Encode(input);
  for (auto _ : state) {
    InstallInput decoded;
    auto st = json::Decode(text, decoded, json::Trailing::WhitespaceOnly);
    if (!st || decoded.Script.Body.size() != kTenMB) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(decoded.Script.Body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTaskInputWithLargeScript)->Unit(benchmark::kMillisecond);

void BM_Base64Encode(benchmark::State& state) {
  std::string bytes = randomBytes(kTenMB);
  std::string out;
  for (auto _ : state) {
    out.clear();
    util::AppendBase64(out, bytes);
    benchmark::DoNotOptimize(out.data());
  }
  // The encode rate counts raw input bytes, while the decode benchmarks count Base64 text, about
  // 4/3 as many bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  std::string text = util::EncodeBase64(randomBytes(kTenMB));
  for (auto _ : state) {
    auto bytes = util::DecodeBase64(text);
    if (!bytes) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// Text wrapped with CR LF every 76 characters takes the careful path.
void BM_Base64DecodeWrapped(benchmark::State& state) {
  std::string plain = util::EncodeBase64(randomBytes(kTenMB));
  std::string text;
  // append clamps the last, shorter chunk, and each chunk including the last gets CR LF, so the
  // text is about 78/76 of `plain`.
  for (std::size_t i = 0; i < plain.size(); i += 76) text.append(plain, i, 76).append("\r\n");
  for (auto _ : state) {
    auto bytes = util::DecodeBase64(text);
    if (!bytes) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64DecodeWrapped)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
