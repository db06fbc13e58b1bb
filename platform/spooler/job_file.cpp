/*
 * Writes the header and record heads of a job file and reads such a file back one record at a
 * time, from memory or from disk. Both sources go through Fetch, which checks bounds against the
 * size taken at construction. Read checks the header on its first call, then moves at_ from record
 * to record until it stands exactly at the end. Damage makes the first error final.
 */
#include "platform/spooler/job_file.h"

#include <cstring>
#include <new>

#include "platform/win/file_io.h"
#include "platform/win/le_bytes.h"

namespace spl {

struct JobFileReader::Source {
  std::span<const uint8_t> memory;
  win::File file;
  bool from_file = false;
};

std::vector<uint8_t> JobFileHeader() {
  std::vector<uint8_t> out(std::begin(kJobFileMagic), std::end(kJobFileMagic));
  le::Append32(out, kJobFileVersion);
  return out;
}

void AppendJobRecordHeader(std::vector<uint8_t>& out, JobFileRecord kind, uint32_t length) {
  le::Append32(out, static_cast<uint32_t>(kind));
  le::Append32(out, length);
}

JobFileReader::JobFileReader(std::span<const uint8_t> bytes) : source_(new Source) {
  source_->memory = bytes;
  size_ = bytes.size();
}

JobFileReader::JobFileReader(const std::filesystem::path& file) : source_(new Source) {
  source_->from_file = true;
  // A failed open does not throw: the state becomes Damaged, and the first Read returns that.
  if (!source_->file.OpenRead(file) || !source_->file.Size(&size_)) Damage("the job file cannot be read");
}

JobFileReader::~JobFileReader() { delete source_; }

bool JobFileReader::Fetch(uint64_t at, void* dst, size_t n) {
  // Compared by subtraction, since at + n could wrap. With size 20 and at 16, 4 bytes are left, so
  // a head of 8 is refused.
  if (at > size_ || n > size_ - at) return false;
  if (source_->from_file) return source_->file.ReadAt(at, dst, n);
  std::memcpy(dst, source_->memory.data() + at, n);
  return true;
}

JobFileReader::Next JobFileReader::Damage(const std::string& what) {
  if (state_ != Next::Damaged) error_ = what + " (at byte " + std::to_string(at_) + ")";
  state_ = Next::Damaged;
  return state_;
}

JobFileReader::Next JobFileReader::Read(JobFileRecord* kind, std::span<const uint8_t>* data) {
  *data = {};
  if (state_ != Next::Record) return state_;
  if (!started_) {
    uint8_t header[kJobFileHeaderBytes];
    if (!Fetch(0, header, sizeof header)) return Damage("the job file has no header");
    if (std::memcmp(header, kJobFileMagic, sizeof kJobFileMagic) != 0) return Damage("this is no job file");
    if (le::Load32(header + 4) != kJobFileVersion) return Damage("the job file has an unknown version");
    started_ = true;
    at_ = sizeof header;
  }
  // Only an end on a record boundary is a clean one; 1 to 7 bytes left over are a cut record head.
  if (at_ == size_) return state_ = Next::End;
  uint8_t head[kJobRecordHeaderBytes];
  if (!Fetch(at_, head, sizeof head)) return Damage("the job file ends inside a record header");
  const uint32_t type = le::Load32(head);
  const uint32_t length = le::Load32(head + 4);
  const uint64_t body = at_ + sizeof head;
  if (type == static_cast<uint32_t>(JobFileRecord::StartPage) || type == static_cast<uint32_t>(JobFileRecord::EndPage)) {
    if (length != 0) return Damage("a page record carries data");
  } else if (type != static_cast<uint32_t>(JobFileRecord::Block)) {
    return Damage("a record of unknown kind " + std::to_string(type));
  }
  // The head was fetched, so body is at most size_ and the subtraction cannot wrap. This check
  // must stay before the resize below, which trusts length.
  if (length > size_ - body) return Damage("a block of " + std::to_string(length) + " bytes runs past the end");
  if (source_->from_file) {
    try {
      // Reuses the buffer of the record before, which is why an earlier span ends with this call.
      data_.resize(length);
    } catch (const std::bad_alloc&) {
      return Damage("no memory for a block of " + std::to_string(length) + " bytes");
    }
    if (length && !Fetch(body, data_.data(), length)) return Damage("a block cannot be read");
    *data = std::span<const uint8_t>(data_.data(), length);
  } else {
    *data = source_->memory.subspan(static_cast<size_t>(body), length);
  }
  *kind = static_cast<JobFileRecord>(type);
  // Moved last, so an error names the start of the bad record. A record at 8 with 20 bytes of data
  // puts the next at 8 + 8 + 20 = 36.
  at_ = body + length;
  return Next::Record;
}

}  // namespace spl
