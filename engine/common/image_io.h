#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The file access of the image format: positioned reads and writes that
// either move every byte asked for or fail, so that a short read or write
// is always seen by the caller.
class ImageIoFile {
 public:
  ImageIoFile() = default;
  ~ImageIoFile() { Close(); }
  ImageIoFile(ImageIoFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ImageIoFile& operator=(ImageIoFile&& other) noexcept;
  ImageIoFile(const ImageIoFile&) = delete;
  ImageIoFile& operator=(const ImageIoFile&) = delete;

  bool OpenRead(const std::string& path);
  // A new file of its own (never an existing one, never through a link).
  bool CreateExclusive(const std::string& path);
  // mkstemp: a new file named by the template, whose XXXXXX it fills in.
  bool CreateUnique(std::string* path_template);
  // False when closing reported an error.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  bool ReadAt(uint64_t offset, void* dst, size_t n) const;
  bool WriteAt(uint64_t offset, const void* src, size_t n) const;
  // Sets the length; new bytes read as zero.
  bool Resize(uint64_t size) const;
  bool MakeReadable() const;  // mode 0644
  // Bytes in the file; false when they cannot be had.
  bool Size(uint64_t* size) const;

 private:
  int fd_ = -1;
};

// A temporary file created exclusively as "~IPPnnnn.tmp" inside a new
// directory that only this user can enter, so no other party can foresee,
// pre-create or redirect it.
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

// Writes a file by name: the bytes go to an exclusive temporary beside the
// target, which replaces the target only when every byte was written. A
// failed write leaves any earlier file of that name as it was, and a link at
// the name is replaced, never written through.
class ImageFileWriter {
 public:
  ImageFileWriter() = default;
  ~ImageFileWriter();  // abandons an uncommitted file
  ImageFileWriter(const ImageFileWriter&) = delete;
  ImageFileWriter& operator=(const ImageFileWriter&) = delete;

  bool Begin(const std::string& path);
  // Appends through a buffer; false once any write has failed.
  bool Append(const void* src, size_t n);
  bool Commit();

 private:
  bool Flush();

  ImageIoFile file_;
  std::string target_;
  std::string temp_;
  uint64_t offset_ = 0;
  std::string buffer_;
  bool failed_ = false;
};
