/*
 * Lexical path handling that looks at no file system, except Abs reading the working directory.
 * Clean rewrites a path in one pass: it drops empty and "." elements and folds ".." into the
 * element before it. Dir, Join and Abs all give results through Clean.
 */
#include "common/runtime/util/path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/runtime/util/io.h"

namespace util {

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const std::size_t n = path.size();
  std::string out;
  out.reserve(n);
  // out[0, dotdot) can not be backtracked over: the root, or leading ".."s.
  std::size_t dotdot = 0;
  std::size_t r = 0;
  if (rooted) {
    out.push_back('/');
    r = dotdot = 1;
  }
  auto endsElement = [&](std::size_t i) { return i == n || path[i] == '/'; };

  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && endsElement(r + 1)) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && endsElement(r + 2)) {
      r += 2;
      if (out.size() > dotdot) {
        std::size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '/') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('/');
        out.append("..");
        dotdot = out.size();
      }
    } else {
      // A slash separates elements, except right after the root or at the start of a relative
      // result.
      if (out.size() != (rooted ? 1u : 0u)) out.push_back('/');
      for (; r < n && path[r] != '/'; ++r) out.push_back(path[r]);
    }
  }
  if (out.empty()) out = ".";
  return out;
}

std::string Dir(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // Keeping the slash makes Dir("/a") clean "/" rather than an empty string. A path without a
  // slash cleans "" to ".".
  return Clean(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Nothing but slashes: the root.
  if (path.empty()) return "/";
  std::size_t slash = path.rfind('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return std::string(path);
}

std::string Join(std::initializer_list<std::string_view> elements) {
  std::string joined;
  bool started = false;
  for (std::string_view element : elements) {
    // Empty elements before the first non-empty one are skipped, so that
    // Join("", "a") stays relative.
    if (!started && element.empty()) continue;
    if (started) joined.push_back('/');
    joined.append(element);
    started = true;
  }
  // All-empty input gives an empty string, not ".".
  return started ? Clean(joined) : std::string();
}

exception::Result<std::string> Abs(std::string_view path) {
  if (!path.empty() && path[0] == '/') return Clean(path);
  std::vector<char> buf(256);
  // getcwd fails with ERANGE when the buffer is too short, so the buffer doubles from 256 bytes
  // until the path fits.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return exception::Fail("getwd: " + ErrnoText(errno));
    buf.resize(buf.size() * 2);
  }
  // An empty path yields the working directory itself, cleaned.
  return Join(std::string_view(buf.data()), path);
}

}  // namespace util
