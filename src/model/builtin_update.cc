#include "src/model/builtin_update.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "common/runtime/util/atomic_write.h"
#include "common/runtime/util/fs.h"
#include "common/runtime/util/path.h"
#include "common/runtime/util/utf8.h"

namespace model {

namespace {

// Mode bits as the agent encodes them.
constexpr std::uint32_t kPermissionBits = 0777;
constexpr std::uint32_t kSetUserID = 1u << 23;
constexpr std::uint32_t kSetGroupID = 1u << 22;
constexpr std::uint32_t kSticky = 1u << 20;

// The rewrite holds a file and its new text at once.
constexpr std::size_t kMaxConfigFileBytes = std::size_t{256} << 20;

// An invalid byte counts as one character of its own.
std::size_t characterLength(std::string_view text) { return std::max<std::size_t>(1, util::Utf8Length(text)); }

std::string replaceAll(std::string_view text, std::string_view find, std::string_view replace) {
  std::string out;
  if (find.empty()) {
    out.reserve(text.size() + (text.size() + 1) * replace.size());
    while (!text.empty()) {
      std::size_t n = characterLength(text);
      out.append(replace).append(text.substr(0, n));
      text.remove_prefix(n);
    }
    out.append(replace);
    return out;
  }
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(find, from)) != std::string_view::npos; from = at + find.size())
    out.append(text.substr(from, at - from)).append(replace);
  out.append(text.substr(from));
  return out;
}

}  // namespace

exception::Status ManageConfigFile(const patching::ConfigFileParams& params) {
  const std::string* chosen = nullptr;
  for (const std::string& file : params.Files) {
    if (util::Stat(file)) {
      chosen = &file;
      break;
    }
  }
  if (!chosen) return exception::Fail("files dows not exist");

  // A regular file only, and of a size a configuration can have: a FIFO would
  // block the task for good and a device could be endless.
  auto text = util::ReadRegularFile(util::Clean(*chosen), kMaxConfigFileBytes);
  if (!text) return exception::Fail(text.error());
  // Written through a new file renamed into place: a write failing half-way
  // must not leave the device's configuration truncated.
  return util::ReplaceFileAtomically(*chosen, replaceAll(*text, params.Find, params.Replace), 0);
}

exception::Status ManageFolderPermission(const std::string& dir, std::uint32_t mode) {
  if (auto st = util::Stat(dir); !st) return exception::Fail(st.error());
  mode_t bits = mode & kPermissionBits;
  if (mode & kSetUserID) bits |= S_ISUID;
  if (mode & kSetGroupID) bits |= S_ISGID;
  if (mode & kSticky) bits |= S_ISVTX;
  return util::Chmod(dir, bits);
}

}  // namespace model
