#pragma once
// A reader of the kernel packet stream that checks every block a writer
// sends against the stream's rules. Test code: it is written from the
// stream's description and shares nothing with the writer, so a fault in
// one is not mirrored in the other.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kmtest {

struct Packet {
  uint32_t type = 0;  // without the group-end bit
  size_t block = 0;   // the block it came in, counting from 0
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> data;  // bitmap headers: their raw data blocks, joined

  uint32_t U32(size_t offset) const;
  int32_t I32(size_t offset) const { return int32_t(U32(offset)); }
  uint16_t U16(size_t offset) const;
};

struct Group {
  uint32_t lead = 0;  // type of the leading packet
  std::vector<Packet> packets;
  bool abandoned = false;
  int32_t error = 0;      // error packets: the status they carry
  int32_t brush_id = -1;  // brush groups: their number in the stream

  // The packets of one type, in order.
  std::vector<const Packet*> Of(uint32_t type) const;
};

class KmStreamReader {
 public:
  // One block, as one spooler write carries it. Answers what the write
  // answers: TRUE, the font answer for a font query, FALSE once the stream
  // has broken a rule.
  int32_t Feed(const void* data, size_t size);
  // The end of the stream: FALSE when a group is still open.
  bool Finish();

  bool ok() const { return error_.empty(); }
  // The first rule broken, naming its block.
  const std::string& error() const { return error_; }
  const std::vector<Group>& groups() const { return groups_; }
  const std::vector<std::u16string>& font_queries() const { return font_queries_; }
  size_t blocks() const { return blocks_; }

  // Answers font queries; every font is taken when unset.
  std::function<bool(const std::u16string& family)> font_answer;

 private:
  enum class Slot { Clip, ClipOne, ClipLines, LineAttrs, Bitmap };

  int32_t Fail(const std::string& what);
  bool Bad(const std::string& what);
  bool ReadPackets(const uint8_t* p, size_t size);
  bool Accept(Packet&& packet);
  bool OpenGroup(Packet&& packet);
  bool CloseGroup();
  bool RawBlock(const uint8_t* p, size_t size);

  std::vector<Group> groups_;
  std::vector<std::u16string> font_queries_;
  std::string error_;
  size_t blocks_ = 0;
  int32_t brushes_ = 0;

  bool open_ = false;
  Group group_;
  std::vector<Slot> slots_;  // still to come
  bool in_run_ = false;      // the last packet began or continued a clip or clip-lines run
  Slot run_ = Slot::Clip;
  bool end_after_data_ = false;
  uint32_t chunks_left_ = 0;
  uint64_t data_left_ = 0;
  uint32_t chunk_count_ = 0;
};

// Type names for messages.
std::string TypeName(uint32_t type);

}  // namespace kmtest
