#pragma once
#include <string>

#include "platform/win/file_io.h"

// The file access of the image format: positioned reads and writes that
// either move every byte asked for or fail, so that a short read or write
// is always seen by the caller.
using ImageIoFile = win::File;

// Writes a file by name: the bytes go to an exclusive temporary beside the
// target, which replaces the target only when every byte was written. A
// failed write leaves any earlier file of that name as it was, and a link at
// the name is replaced, never written through.
using ImageFileWriter = win::FileReplacer;

// A temporary file created exclusively as "~IPPnnnn.tmp" inside a new
// directory of the runtime root's temporary folder that only this user can
// enter, so no other party can foresee, pre-create or redirect it.
class ImageTempFile {
 public:
  ImageTempFile() = default;
  ~ImageTempFile() { Remove(); }
  ImageTempFile(const ImageTempFile&) = delete;
  ImageTempFile& operator=(const ImageTempFile&) = delete;

  bool Create();
  // Closes the file and deletes it with its directory.
  void Remove();
  const ImageIoFile& file() const { return file_; }
  const std::string& path() const { return path_; }

 private:
  ImageIoFile file_;
  std::string dir_;
  std::string path_;
};
