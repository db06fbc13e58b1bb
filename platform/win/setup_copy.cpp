/*
 * Installs one file from a medium, taking the plain file when it is there and its gzip form under
 * the compressed name otherwise. Either Copy or Gunzip fills a temporary file beside the target,
 * which is renamed over the target only after writing, setting the mode and closing have all
 * succeeded. On a failure after the temporary file is opened, it is removed and the target stays
 * as it was.
 */
#include "platform/win/setup_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <memory>
#include <system_error>

#include "platform/win/root_changes.h"

namespace win {

namespace {

struct GzCloser {
  void operator()(gzFile f) const { gzclose(f); }
};

// Decompresses gzip data from `from` into the open file `to`.
Status Gunzip(const fs::path& from, int to) {
  std::unique_ptr<gzFile_s, GzCloser> in(gzopen(from.c_str(), "rb"));
  if (!in) return Status::IoError;
  // gzread passes data that is not gzip through unchanged; such a file is
  // no compressed file.
  if (gzdirect(in.get())) return Status::BadFormat;
  char buffer[1 << 16];
  for (;;) {
    const int n = gzread(in.get(), buffer, sizeof buffer);
    if (n < 0) return Status::BadFormat;
    if (n == 0) break;
    // A write may take fewer bytes than it was given, so the rest is offered again until the whole
    // block is out.
    for (int done = 0; done < n;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) return Status::IoError;
      done += static_cast<int>(w);
    }
  }
  int err = Z_OK;
  gzerror(in.get(), &err);
  // A stream that ends before its trailer reads as a short stream.
  return err == Z_OK || err == Z_STREAM_END ? Status::Ok : Status::BadFormat;
}

Status Copy(const fs::path& from, int to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Status::IoError;
  char buffer[1 << 16];
  Status status = Status::Ok;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) status = Status::IoError;
    if (n <= 0) break;
    for (ssize_t done = 0; done < n && status == Status::Ok;) {
      const ssize_t w = ::write(to, buffer + done, static_cast<size_t>(n - done));
      if (w <= 0) status = Status::IoError;
      else done += w;
    }
    if (status != Status::Ok) break;
  }
  ::close(in);
  return status;
}

}  // namespace

fs::path CompressedName(const fs::path& file) {
  std::string name = file.filename().string();
  // A path that ends in a slash has no file name, and back() on an empty string is undefined; the
  // caller takes the empty path as no compressed form.
  if (name.empty()) return {};
  name.back() = '_';
  return file.parent_path() / name;
}

Status SetupDecompressOrCopyFile(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  const bool plain = fs::is_regular_file(source, ec);
  const fs::path packed = CompressedName(source);
  if (!plain && (packed.empty() || !fs::is_regular_file(packed, ec))) return Status::NotFound;
  const fs::path& from = plain ? source : packed;
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) return Status::IoError;
  // Only the owner's execute bit is carried over, from whichever form was found: 0755 becomes
  // 0700, and 0644 becomes 0600.
  const mode_t mode = (st.st_mode & S_IXUSR) ? 0700 : 0600;

  // The temporary file sits in the target's own folder because rename replaces a file in one step
  // only within one file system.
  const fs::path temp = target.parent_path() / (".~" + target.filename().string());
  const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (out < 0) return Status::IoError;
  Status status = plain ? Copy(from, out) : Gunzip(from, out);
  // The mode passed to open is cut by the umask and has no effect on a temporary file that already
  // exists, so it is set again here.
  const bool kept = ::fchmod(out, mode) == 0;
  // A close can report a failed write late, so its result counts too. An earlier failure keeps its
  // own status: BadFormat is not turned into IoError.
  if (::close(out) != 0 || !kept) status = status == Status::Ok ? Status::IoError : status;
  if (status == Status::Ok && ::rename(temp.c_str(), target.c_str()) != 0) status = Status::IoError;
  if (status != Status::Ok) ::unlink(temp.c_str());
  else NoteRootChangeOf(target);  // an installed profile replaces one a process keeps
  return status;
}

}  // namespace win
