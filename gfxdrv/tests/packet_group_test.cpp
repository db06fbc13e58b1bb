// Packet groups rebuilt from blocks, on their own: what each write answers,
// which groups reach the sink with which entries, and what is reported.
#include "gfxdrv/packet_group.h"

#include <gtest/gtest.h>

#include <memory>

#include "gfxdrv/tests/stream_builder.h"
#include "kernel/tests/km_stream_reader.h"

namespace {

using namespace gfxtest;

// A copy of what one group held when it was played, taken inside PlayGroup. The group's buffers
// and the caller's block need not outlive that call, so the tests compare these copies later
// rather than pointers.
struct Played {
  std::vector<size_t> sizes;
  std::vector<Bytes> entries;
  // Tells a copied last entry from a borrowed one, which the bytes alone could not show.
  bool in_place = false;  // the last entry was the caller's block itself
};

// Stands in for the player: it records groups and errors in order of arrival and answers with a
// result the test chooses. Feed must set block before each write, or in_place compares against a
// stale pointer.
class RecordingSink : public GroupSink {
 public:
  int32_t PlayGroup(PacketGroup& g) override {
    Played p;
    // A group has to arrive rewound, with its read position at the start of the first entry, since
    // players read on from there.
    EXPECT_EQ(g.ReadIndex, 0);
    EXPECT_EQ(g.ReadPointer, g.Entries[0]);
    for (uint16_t i = 0; i < g.EntryCount; ++i) {
      p.sizes.push_back(g.EntrySizes[i]);
      p.entries.emplace_back(g.Entries[i], g.Entries[i] + g.EntrySizes[i]);
    }
    // The count is tested first because an empty group would index entry -1. Pointer equality is
    // the proof that the completing block was not copied.
    p.in_place = g.EntryCount > 0 && g.Entries[g.EntryCount - 1] == block;
    played.push_back(std::move(p));
    return answer;
  }
  void ReportError(int32_t status) override { reported.push_back(status); }

  const uint8_t* block = nullptr;
  // ReceiveBlock passes this on as the result of the write that completes a group, so 0 makes that
  // write answer 0.
  int32_t answer = 1;
  std::vector<Played> played;
  std::vector<int32_t> reported;
};

// A group state as the job keeps it: zero-filled.
struct Group {
  Group() : g(new PacketGroup()) {}
  // Frees whatever an unfinished group still holds, so a row may end in mid-group without leaking.
  ~Group() { DropGroup(*g); }
  std::unique_ptr<PacketGroup> g;
};

// Makes one ReceiveBlock call per block and keeps its answer, so results line up with blocks by
// index. Group state carries over from one call to the next, and a refusal does not stop the
// feeding.
std::vector<int32_t> Feed(PacketGroup& g, RecordingSink& sink, const Stream& blocks) {
  std::vector<int32_t> results;
  for (const Bytes& b : blocks) {
    sink.block = b.data();
    results.push_back(ReceiveBlock(g, b.data(), uint32_t(b.size()), sink));
  }
  return results;
}

Bytes Data(size_t n) {
  Bytes d(n);
  // The step of 7 gives 1, 8, 15 and so on, and repeats only after 256 bytes, so shifted or
  // swapped bytes show up in a comparison.
  for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i * 7 + 1);
  return d;
}

// Sets only what the header claims. The bytes really sent are passed to Bitmap separately, which
// lets a row make the two disagree.
BitmapSpec Announcing(int64_t size, int64_t chunks) {
  BitmapSpec s;
  s.data_size = size;
  s.chunk_count = chunks;
  return s;
}

Stream Blocks(StreamBuilder& b) { return b.blocks(); }

// One case of the table: the blocks written, and everything observable that must follow. The
// results hold one answer per block, while a group appears only if it was played.
struct Row {
  const char* name;
  Stream blocks;
  std::vector<int32_t> results;
  std::vector<std::vector<size_t>> groups;  // entry sizes of each group played
  std::vector<int32_t> reported;
  // Left false where the last entry is bitmap data, because that is gathered in the group's own
  // buffer even when one chunk brings it all.
  bool last_in_place = false;               // of the last group played
};

// Most failing rows end with a complete page packet of 4 bytes. If it plays alone as {4}, the
// refused group left nothing behind and the next group starts afresh.
std::vector<Row> Rows() {
  const Bytes page = SimplePacket(kStartPage);
  std::vector<Row> rows;
  {
    StreamBuilder b;
    b.Packet(PaintPacket(true, 1, 0xFF, 13)).Packet(ClipPacket({{0, 0, 5, 5}})).EndGroup();
    // Packets sharing a block share an entry: 32 bytes of paint and 33 of clip make the single
    // entry of 65.
    rows.push_back({"one block, played in place", Blocks(b), {1}, {{65}}, {}, true});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(false, false, true)).Break().Packet(ClipPacket({{0, 0, 1, 1}})).Break()
        .Packet(SimplePacket(kFillPath)).EndGroup();
    rows.push_back({"copies, then the completing block in place", Blocks(b), {1, 1, 1}, {{88, 33, 4}}, {}, true});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(true, false, true)).Packet(ClipPacket({{0, 0, 9, 9}})).Bitmap({}, Data(600000)).EndGroup();
    // Five writes make three entries: the packets (88 + 33 = 121), the header (50), and the data,
    // whose three chunks are joined into one entry of 600000. The group's end is announced by the
    // header but takes effect only with the last chunk.
    rows.push_back({"a source bitmap in three chunks ends the group on its last chunk", Blocks(b), {1, 1, 1, 1, 1},
                    {{121, 50, 600000}}, {}});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(true, true, false)).Bitmap({}, Data(5)).Bitmap({}, Data(300000)).EndGroup();
    // Six writes: the packet, then header and one chunk for the mask, then header and two chunks
    // for the source. Each data entry directly follows its header, which is how the players pair
    // them.
    rows.push_back({"mask and source: each header owns the entry after it", Blocks(b), {1, 1, 1, 1, 1, 1},
                    {{88, 50, 5, 50, 300000}}, {}});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(true, false, false)).Bitmap({}, {}).EndGroup();
    // No chunk will follow, so the header's own write has to play the group. The empty data entry
    // is still present, keeping the header and data pairing intact.
    rows.push_back({"a bitmap of no bytes completes at once", Blocks(b), {1, 1}, {{88, 50, 0}}, {}});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(true, false, false)).Bitmap(Announcing(10, 2), Data(6), 3).EndGroup().Single(page);
    // Two chunks of 3 bring 6 of the 10 bytes announced. The chunk count is used up, so the data
    // entry closes at 6, but the group does not play until the page packet joins it and ends it.
    rows.push_back({"chunks short of the size leave the group open for the next block", Blocks(b),
                    {1, 1, 1, 1, 1}, {{88, 50, 6, 4}}, {}, true});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(true, false, false)).Bitmap(Announcing(5, 2), Data(8), 4).EndGroup().Single(page);
    // The chunks are 4 bytes each against 5 announced: the first fits, the second would reach 8
    // and is answered 0. The packet and header kept so far are dropped with it.
    rows.push_back({"a chunk past the size is refused and the group dropped", Blocks(b), {1, 1, 1, 0, 1}, {{4}},
                    {-3}, true});
  }
  {
    StreamBuilder b;
    b.Raw(BitmapHeader({}, 0x40001, 1)).Raw(Data(16)).Single(page);
    // Since the refused header leaves no data due, the 16 bytes after it are taken as an ordinary
    // block. They carry no group end, so they wait as an entry until the page packet completes
    // {16, 4}.
    rows.push_back({"data its chunks could not carry is refused before anything is kept", Blocks(b), {0, 1, 1},
                    {{16, 4}}, {-3}, true});
  }
  {
    StreamBuilder b;
    b.Raw(BitmapHeader({}, 4, 0)).Single(page);
    rows.push_back({"data announced without chunks is refused", Blocks(b), {0, 1}, {{4}}, {-3}, true});
  }
  {
    StreamBuilder b;
    b.Packet(BitBltPacket(false, false, true)).Break().Error(-16).Single(page);
    // The -16 is the packet's own status handed to the sink, not a refusal, so the write still
    // answers 1.
    rows.push_back({"an error packet inside a group is reported and joins no group: the group goes on",
                    Blocks(b), {1, 1, 1}, {{88, 4}}, {-16}, true});
  }
  {
    Bytes header = BitmapHeader({}, 10, 2);
    // The end flag is put on the header by hand because this row sends its chunks raw. The group
    // now waits for 10 bytes in two chunks.
    Put32(header, 0, kBitmap | kGroupEnd);
    StreamBuilder b;
    b.Raw(header).Raw(Data(5)).Error(-3).Single(page);
    // Unlike the row before, the half-filled group never plays: after 5 of its 10 bytes the error
    // arrives, and only the page packet reaches the sink.
    rows.push_back({"an error packet while data is due is no data", Blocks(b), {1, 1, 1, 1}, {{4}}, {-3}, true});
  }
  {
    StreamBuilder b;
    b.Packet(PaintPacket(false, 1, 0, 13)).Break().Abandon().Single(page);
    // Abandoning is a normal outcome: the write answers 1 and nothing is reported.
    rows.push_back({"an abandoned group is freed unplayed", Blocks(b), {1, 1, 1}, {{4}}, {}, true});
  }
  {
    StreamBuilder b;
    for (int i = 0; i < 500; ++i) b.Raw(SimplePacket(kClip));
    b.Raw(SimplePacket(kStartPage | kGroupEnd)).Single(page);
    std::vector<int32_t> results(500, 1);
    results.push_back(0);
    results.push_back(1);
    // The group end on the refused block does not play the 500 entries before it; they are dropped
    // together.
    rows.push_back({"the 501st entry is refused", Blocks(b), results, {{4}}, {-3}, true});
  }
  {
    StreamBuilder b;
    for (int i = 0; i < 499; ++i) b.Raw(SimplePacket(kClip));
    b.Raw(BitmapHeader({}, 4, 1)).Single(page);
    std::vector<int32_t> results(499, 1);
    results.push_back(0);
    results.push_back(1);
    // 499 entries plus a header would still fit in 500, but the data entry would be number 501.
    // Refusing at the header avoids a header whose data has nowhere to go.
    rows.push_back({"a header needs room for its data entry too", Blocks(b), results, {{4}}, {-3}, true});
  }
  {
    StreamBuilder b;
    b.Raw({0x00, 0x80, 0x00}).Raw(Bytes(41, 0x80)).Single(page);
    // The first block has 3 bytes where a type word needs 4; the second has 41 where a bitmap
    // header has 50. Each is reported separately.
    rows.push_back({"blocks too short for their type word or header are refused", Blocks(b), {0, 0, 1}, {{4}},
                    {-3, -3}, true});
  }
  return rows;
}

TEST(PacketGroups, BlockSequences) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    // A fresh group and sink for each row, so a failing row cannot disturb the next.
    Group group;
    RecordingSink sink;
    EXPECT_EQ(Feed(*group.g, sink, row.blocks), row.results);
    std::vector<std::vector<size_t>> groups;
    for (const Played& p : sink.played) groups.push_back(p.sizes);
    EXPECT_EQ(groups, row.groups);
    EXPECT_EQ(sink.reported, row.reported);
    // Guards back() against a row in which nothing was played.
    if (!sink.played.empty()) {
      EXPECT_EQ(sink.played.back().in_place, row.last_in_place);
    }
  }
}

// The reader that checks the kernel module's writer takes the builder's
// whole groups as the stream's description says they are.
TEST(PacketGroups, TheStreamReaderAcceptsTheBuildersGroups) {
  StreamBuilder b;
  b.Single(StartDocPacket(DevMode(u"Desk"), 0)).Single(SimplePacket(kStartPage))
      .Single(SimplePacket(kStartBanding));
  b.Packet(PaintPacket(true, 1, 0xFF, 13)).Packet(ClipPacket({{0, 0, 5, 5}})).EndGroup();
  b.Packet(BitBltPacket(true, true, true)).Packet(ClipPacket({{0, 0, 9, 9}, {1, 1, 2, 2}}))
      .Bitmap({}, Data(5)).Bitmap({}, Data(300000)).EndGroup();
  BitmapSpec pattern;
  pattern.width = 8, pattern.height = 8, pattern.stride = 4;
  // The data matches the header: 8 rows with a stride of 4 make 32 bytes.
  b.Packet(BrushPacket(6, 0, 0xFFFFFF, false)).Bitmap(pattern, Data(32)).EndGroup();
  b.Packet(PaintPacket(false, 4, 0, 13)).Break().Abandon();
  b.Error(-3).Single(FontQueryPacket(u"Arial")).Single(SimplePacket(kNextBand));
  kmtest::KmStreamReader reader;
  for (const Bytes& block : b.blocks()) {
    reader.Feed(block.data(), block.size());
    ASSERT_TRUE(reader.ok()) << reader.error();
  }
  EXPECT_TRUE(reader.Finish()) << reader.error();
  // Three single packets, paint, blit, brush, the abandoned group, font query and next band make
  // nine; the error packet counts as none. Indexes 4, 5 and 6 below are the blit, the brush and
  // the abandoned group.
  ASSERT_EQ(reader.groups().size(), 9u);
  EXPECT_EQ(reader.groups()[4].Of(kBitmap).size(), 2u);
  EXPECT_EQ(reader.groups()[5].brush_id, 0);
  EXPECT_TRUE(reader.groups()[6].abandoned);
}

// Data blocks have no type word, so the end of a group closing with a bitmap is marked on the
// header. Played entry 1 is the header's copy and blocks[1] the caller's original; both must show
// the flag afterwards.
TEST(PacketGroups, TheHeadersGroupEndIsRestoredInTheCopyOnly) {
  StreamBuilder b;
  b.Packet(BitBltPacket(true, false, false)).Bitmap({}, Data(3)).EndGroup();
  const Stream blocks = b.blocks();
  Group group;
  RecordingSink sink;
  EXPECT_EQ(Feed(*group.g, sink, blocks), (std::vector<int32_t>{1, 1, 1}));
  ASSERT_EQ(sink.played.size(), 1u);
  EXPECT_EQ(Get32(sink.played[0].entries[1], 0), kBitmap | kGroupEnd) << "the players see the group's end";
  EXPECT_EQ(sink.played[0].entries[2], Data(3));
  EXPECT_EQ(Get32(blocks[1], 0), kBitmap | kGroupEnd) << "the caller's block is never written";
}

TEST(PacketGroups, TheGroupsResultIsTheWritesAndAThrowingPlayerFreesIt) {
  Group group;
  RecordingSink sink;
  sink.answer = 0;
  StreamBuilder b;
  b.Single(SimplePacket(kNextBand));
  EXPECT_EQ(Feed(*group.g, sink, b.blocks()), std::vector<int32_t>{0});

  // The fault comes from inside the completing write, so ReceiveBlock has to release the group
  // while the exception passes through it. The blocks are written singly to pin the throw to the
  // third.
  struct Throwing : RecordingSink {
    int32_t PlayGroup(PacketGroup&) override { throw std::runtime_error("fault"); }
  } thrower;
  StreamBuilder c;
  c.Packet(BitBltPacket(true, false, false)).Bitmap({}, Data(7)).EndGroup();
  const Stream blocks = c.blocks();
  EXPECT_EQ(ReceiveBlock(*group.g, blocks[0].data(), uint32_t(blocks[0].size()), thrower), 1);
  EXPECT_EQ(ReceiveBlock(*group.g, blocks[1].data(), uint32_t(blocks[1].size()), thrower), 1);
  EXPECT_THROW(ReceiveBlock(*group.g, blocks[2].data(), uint32_t(blocks[2].size()), thrower), std::runtime_error);
  EXPECT_EQ(group.g->EntryCount, 0) << "freed, so nothing leaks";
  EXPECT_EQ(group.g->PendingChunks, 0u);

  // The same group is used again after the throw. A null pointer with a size and a valid pointer
  // with size 0 both answer 1, and the count stays at the one group played at the start.
  EXPECT_EQ(ReceiveBlock(*group.g, nullptr, 12, sink), 1);
  const Bytes any = SimplePacket(kStartPage | kGroupEnd);
  EXPECT_EQ(ReceiveBlock(*group.g, any.data(), 0, sink), 1);
  EXPECT_EQ(sink.played.size(), 1u) << "null and empty blocks carry nothing";
}

// The answer is 0 while another entry follows and 2 once the last is used up; a read passing the
// entry's end gives -3 and moves nothing. Finishing an entry steps to the next at once, so no read
// spans two.
TEST(PacketGroups, ReadingStaysInsideEachEntry) {
  // Entries of 8, 0 and 4 bytes: a header-like block, empty data, a packet.
  StreamBuilder b;
  Group group;
  PacketGroup& g = *group.g;
  const Bytes first(8, 1), last(4, 2);
  g.Entries[0] = first.data(), g.EntrySizes[0] = 8;
  g.Entries[1] = nullptr, g.EntrySizes[1] = 0;
  g.Entries[2] = last.data(), g.EntrySizes[2] = 4;
  g.EntryCount = 3;
  // The entries here are local vectors, so the group must not free them; clearing EntryCount at
  // the end keeps DropGroup away from them too.
  g.LastInPlace = 1;  // none of these is the group's to free
  g.ReadPointer = g.Entries[0];
  EXPECT_EQ(ReadPacketBytes(g, 4), 0);
  EXPECT_EQ(g.ReadPointer, first.data() + 4);
  EXPECT_EQ(ReadPacketBytes(g, 5), -3) << "would pass the entry's end";
  EXPECT_EQ(g.ReadPointer, first.data() + 4);
  EXPECT_EQ(ReadPacketBytes(g, 4), 0);
  EXPECT_EQ(g.ReadIndex, 1);
  EXPECT_EQ(ReadPacketBytes(g, 0), 0) << "the empty data entry is consumed by 0 bytes";
  EXPECT_EQ(g.ReadIndex, 2);
  EXPECT_EQ(g.ReadPointer, last.data());
  EXPECT_EQ(ReadPacketBytes(g, 4), 2);
  EXPECT_EQ(g.ReadPointer, last.data() + 4);
  EXPECT_EQ(ReadPacketBytes(g, 1), -3);
  // At the very end a read of 0 bytes is still allowed and repeats the end answer.
  EXPECT_EQ(ReadPacketBytes(g, 0), 2);
  g.EntryCount = 0;  // the entries are the test's
  EXPECT_EQ(ReadPacketBytes(static_cast<DeviceContext*>(nullptr), 4), -4);
}

TEST(PacketGroups, DrawingPacketsAreTheDrawingCallsBrushesAndText) {
  // Tries bits 0 to 30 one at a time, so each type missing from the list of ten is checked to
  // answer 0.
  for (uint32_t bit = 0; bit < 31; ++bit) {
    const uint32_t type = 1u << bit;
    const bool drawing = type == 0x1 || type == 0x2 || type == 0x4 || type == 0x8 || type == 0x200 ||
                         type == 0x400 || type == 0x800 || type == 0x1000 || type == 0x2000 || type == 0x200000;
    EXPECT_EQ(IsDrawingPacket(type), drawing ? 1 : 0) << std::hex << type;
  }
}

}  // namespace
