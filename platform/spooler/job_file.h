#pragma once
// The job file of a document of the kernel module's packet stream: the
// writes of the job, each kept as one length-prefixed block, with the page
// marks between them, in the order they came. All fields little-endian:
//
//   header  "BKMJ", u32 version (1)
//   record  u32 kind, u32 length, length bytes of data
//
// A block record carries one write; a page record (StartPagePrinter,
// EndPagePrinter) carries no data. The file is read back to play a kept job
// again.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/spooler/spooler_api.h"

namespace spl {

enum class JobFileRecord : uint32_t { Block = 1, StartPage = 2, EndPage = 3 };

inline constexpr uint8_t kJobFileMagic[4] = {'B', 'K', 'M', 'J'};
inline constexpr uint32_t kJobFileVersion = 1;
inline constexpr size_t kJobFileHeaderBytes = 8;
inline constexpr size_t kJobRecordHeaderBytes = 8;

// The file's header, and one record's header followed by its data.
std::vector<uint8_t> JobFileHeader();
void AppendJobRecordHeader(std::vector<uint8_t>& out, JobFileRecord kind, uint32_t length);

// Reads a job file record by record from bytes in memory or from a file.
// Every length is checked against what is left before anything is taken
// for it, so a damaged or hostile file costs no more memory than its size.
class SPOOLER_API JobFileReader {
 public:
  enum class Next { Record, End, Damaged };

  // Over bytes that outlive the reader.
  explicit JobFileReader(std::span<const uint8_t> bytes);
  // Over a file; a file that cannot be opened reads as damaged.
  explicit JobFileReader(const std::filesystem::path& file);
  ~JobFileReader();
  JobFileReader(const JobFileReader&) = delete;
  JobFileReader& operator=(const JobFileReader&) = delete;

  // The next record: its kind and data (valid until the next call). After
  // End or Damaged every call answers the same.
  Next Read(JobFileRecord* kind, std::span<const uint8_t>* data);
  // Why the file is damaged, with the byte offset of the damage.
  const std::string& error() const { return error_; }
  // True once the header has been read: the file is a job file.
  bool has_header() const { return started_; }

 private:
  bool Fetch(uint64_t at, void* dst, size_t n);
  Next Damage(const std::string& what);

  struct Source;
  Source* source_ = nullptr;
  uint64_t size_ = 0;
  uint64_t at_ = 0;
  bool started_ = false;
  Next state_ = Next::Record;
  std::vector<uint8_t> data_;
  std::string error_;
};

}  // namespace spl
