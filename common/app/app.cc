#include "common/app/app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/app/shell.h"
#include "common/app/version.h"

namespace app {
namespace {

// Standard output whose Close ends the stream for the reader but keeps
// descriptor 1 taken: a plain close would let the next file opened in this
// process (a rotated log) become "standard output".
class StandardOutput final : public util::WriteCloser {
 public:
  exception::Status Write(std::string_view data) override { return out_.Write(data); }

  exception::Status Close() override {
    if (closed_) return {};
    closed_ = true;
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return out_.Close();
    int replaced = ::dup2(null, STDOUT_FILENO);
    int err = errno;
    ::close(null);
    if (replaced < 0) return exception::Fail("close: " + util::ErrnoText(err));
    return {};
  }

 private:
  util::FdWriter out_{STDOUT_FILENO};
  bool closed_ = false;
};

}  // namespace

App NewApp(const Metadata& metadata, util::WriteCloser& versionOut) {
  App shell;
  shell.Name = metadata.StringFileInfo.Filename;
  shell.Version = metadata.StringFileInfo.ProductVersion;
  shell.Usage = metadata.StringFileInfo.Description;
  shell.Copyright = metadata.StringFileInfo.Copyright;
  shell.Compiled = metadata.CompiledOn;
  shell.Commands.push_back(VersionCommand(metadata, versionOut));
  return shell;
}

exception::Status Create(Execute action, const std::vector<std::string>& args) {
  auto made = GetMetadata();
  StandardOutput versionOut;
  App shell = NewApp(made.metadata, versionOut);
  shell.Action = std::move(action);
  return shell.Run(args);
}

}  // namespace app
