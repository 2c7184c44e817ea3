/*
 * Compresses a log file to gzip through a temporary next to the destination. It opens the source,
 * recreates the temporary exclusively with the source's mode, and copies owner and group when they
 * differ. It then streams the data through zlib in 64 KiB chunks, syncs, closes and renames the
 * temporary into place. Any failure removes the temporary, and the source is never touched.
 */
#include "common/runtime/logger/gzip_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <vector>

#include "common/runtime/logger/file_ops.h"
#include "common/runtime/util/path_error.h"
#include "common/runtime/util/unique_fd.h"

namespace logger {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr int kGzipWindowBits = 15 + 16;  // 16 asks zlib for the gzip wrapper

// Deflates everything readable from `in` into `out`.
exception::Status deflateStream(int in, int out, const std::string& src, const std::string& temp) {
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return exception::Fail("gzip " + src + ": cannot start compression");
  }
  std::vector<unsigned char> input(kChunk), output(kChunk);
  exception::Status status;
  int flush = Z_NO_FLUSH;
  // The loop ends after the pass that fed Z_FINISH, which a zero-byte read selects; an empty
  // source still yields a complete gzip header and trailer.
  while (status && flush != Z_FINISH) {
    ssize_t n = ::read(in, input.data(), input.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      status = exception::Fail(util::PathError("read", src, errno));
      break;
    }
    flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input.data();
    z.avail_in = static_cast<uInt>(n);
    // A full output buffer means more output may be pending, so each chunk is written and deflate
    // is called again until it leaves space unused.
    do {
      z.next_out = output.data();
      z.avail_out = static_cast<uInt>(output.size());
      if (deflate(&z, flush) == Z_STREAM_ERROR) {
        status = exception::Fail("gzip " + src + ": compression failed");
        break;
      }
      std::size_t have = output.size() - z.avail_out;
      status = util::WriteAll(out, std::string_view(reinterpret_cast<const char*>(output.data()), have), temp);
    } while (status && z.avail_out == 0);
  }
  deflateEnd(&z);
  return status;
}

}  // namespace

exception::Status GzipFile(const std::string& src, const std::string& dst) {
  util::UniqueFd in(::open(src.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.valid()) return errno == ENOENT ? exception::Status() : exception::Fail(util::PathError("open", src, errno));
  struct stat st;
  if (::fstat(in.get(), &st) != 0) return exception::Fail(util::PathError("stat", src, errno));

  std::string temp = dst + std::string(kGzipTempSuffix);
  ::unlink(temp.c_str());  // a leftover of a pass cut short
  // O_EXCL after the unlink makes the open fail if another process recreates the temporary in
  // between.
  auto out = util::OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, st.st_mode & 07777);
  if (!out) return std::unexpected(out.error());

  exception::Status status;
  struct stat created;
  // fchown runs only when the new file's owner or group differs from the source's, so a process
  // that cannot change ownership still succeeds in the common case.
  if (::fstat(out->get(), &created) != 0) {
    status = exception::Fail(util::PathError("stat", temp, errno));
  } else if ((created.st_uid != st.st_uid || created.st_gid != st.st_gid) &&
             ::fchown(out->get(), st.st_uid, st.st_gid) != 0) {
    status = exception::Fail(util::PathError("chown", temp, errno));
  }
  if (status) status = deflateStream(in.get(), out->get(), src, temp);
  // The source is deleted after this returns; its data must be on disk first.
  if (status && ::fdatasync(out->get()) != 0) status = exception::Fail(util::PathError("sync", temp, errno));
  if (status) status = out->Close(temp);
  if (status && ::rename(temp.c_str(), dst.c_str()) != 0) {
    status = exception::Fail(util::PathError("rename", temp, errno));
  }
  if (!status) {
    out->Reset();
    ::unlink(temp.c_str());
  }
  return status;
}

}  // namespace logger
