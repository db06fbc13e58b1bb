#pragma once
// Files read and written by position with 64-bit offsets, and files that
// are replaced in one step. Every file this makes is private to the user
// (mode 0600) and is never made through a link.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/win/export.h"

namespace win {

namespace fs = std::filesystem;

// An open file, closed with the object. Reads and writes either move every
// byte asked for or fail, so a short read or write is always seen.
class WIN_API File {
 public:
  File() = default;
  ~File() { Close(); }
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool OpenRead(const fs::path& path);
  // A new file of its own: never an existing one, never through a link.
  // *exists (may be null) tells a name already taken from other failures.
  bool CreateExclusive(const fs::path& path, bool* exists = nullptr);
  // A new file named by the template, whose trailing XXXXXX it fills in.
  bool CreateUnique(std::string* path_template);
  // False when closing reported an error (a deferred write error).
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool ReadAt(uint64_t offset, void* dst, size_t n) const;
  bool WriteAt(uint64_t offset, const void* src, size_t n) const;
  // Sets the length; new bytes read as zero.
  bool Resize(uint64_t size) const;
  // Bytes in a regular file; false for anything else.
  bool Size(uint64_t* size) const;

 private:
  int fd_ = -1;
};

// Writes a file by name: the bytes go to an exclusive temporary beside the
// target, which replaces the target only when every byte was written. A
// failed write leaves any earlier file of that name as it was, and a link
// at the name is replaced, never written through.
class WIN_API FileReplacer {
 public:
  FileReplacer() = default;
  ~FileReplacer();  // abandons an uncommitted file
  FileReplacer(const FileReplacer&) = delete;
  FileReplacer& operator=(const FileReplacer&) = delete;

  bool Begin(const fs::path& path);
  // Appends through a buffer; false once any write has failed.
  bool Append(const void* src, size_t n);
  bool Commit();
  // Why Begin, Append or Commit failed; refused() when the name holds
  // something that is not a file to replace.
  const std::string& error() const { return error_; }
  bool refused() const { return refused_; }

 private:
  bool Flush();
  bool Fail(std::string why);
  bool Replaceable();

  File file_;
  fs::path target_;
  std::string temp_;
  uint64_t offset_ = 0;
  std::string buffer_;
  bool failed_ = false;
  bool refused_ = false;
  std::string error_;
};

// A new folder of its own (mode 0700) in the root's temporary folder;
// empty when none could be made.
WIN_API fs::path MakePrivateTempDir(std::string_view prefix);

}  // namespace win
