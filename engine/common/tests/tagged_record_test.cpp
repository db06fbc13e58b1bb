// Narrow strings and tagged records: the status datagram's header template,
// added fields, and records taken from received bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/common/tagged_record.h"

namespace {

// Concatenation must build a new text and leave both operands alone, while Append changes its own
// object; "VGL" and ":Client" give 3 + 7 = 10 characters.
TEST(NarrowString, AppendConcatenateAndCompare) {
  NarrowString a("VGL"), b(":Client");
  EXPECT_EQ(std::string((a + b).c_str()), "VGL:Client");
  EXPECT_EQ(std::string(a.c_str()), "VGL") << "concatenation leaves both";
  a.Append(b);
  EXPECT_EQ(std::string(a.c_str()), "VGL:Client");
  EXPECT_EQ(a.Length(), 10u);
  a.Append(NarrowString());
  EXPECT_EQ(std::string(a.c_str()), "VGL:Client") << "an empty text keeps the text";
  EXPECT_TRUE(NarrowString(nullptr) == NarrowString(""));
  EXPECT_FALSE(NarrowString("vgl") == NarrowString("VGL"));
  NarrowString self("same");
  // Self-assignment goes through a reference; an assignment that released its buffer before
  // copying would lose the text here.
  const NarrowString& alias = self;
  self = alias;
  EXPECT_EQ(std::string(self.c_str()), "same");
}

TEST(TaggedRecord, TheStatusTemplateIs146ZeroBytesAtItsOffsets) {
  TaggedRecord r(StatusRecordTemplate());
  ASSERT_EQ(r.TotalSize(), kStatusRecordHeaderSize);
  EXPECT_EQ(r.FieldCount(), 7u);
  const struct {
    const char* name;
    uint32_t offset, size;
  } expected[] = {{"COOK", 0, 4}, {"VERS", 4, 4},   {"FRME", 8, 4},   {"MAGI", 12, 2},
                  {"PRNT", 14, 64}, {"PORT", 78, 64}, {"SIZE", 142, 4}};
  for (const auto& e : expected) {
    const TaggedField* f = r.Field(e.name);
    ASSERT_NE(f, nullptr) << e.name;
    EXPECT_EQ(f->offset, e.offset) << e.name;
    EXPECT_EQ(f->size, e.size) << e.name;
    // A field's address is the buffer's start plus its offset, so both ways of reaching it must
    // agree.
    EXPECT_EQ(r.FieldAddress(e.name), r.BufferAt(e.offset));
  }
  for (uint32_t i = 0; i < r.TotalSize(); ++i) EXPECT_EQ(*r.BufferAt(i), 0) << i;
  EXPECT_EQ(r.FieldAddress("cook"), nullptr) << "names are case-sensitive";
  // Offset 146 is one past the last byte, and the buffer answers null there instead of an end
  // pointer.
  EXPECT_EQ(r.BufferAt(146), nullptr);
}

TEST(TaggedRecord, AddedFieldsFollowAndANameIsTakenOnce) {
  TaggedRecord r(StatusRecordTemplate());
  std::memcpy(r.FieldAddress("COOK"), "VGL!", 4);
  const char payload[] = "progress";
  // The size counts the terminating null, so 9 bytes are added and the record grows from 146 to
  // 155.
  uint8_t* data = r.AddField("DATA", payload, sizeof payload);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data, r.BufferAt(146));
  EXPECT_EQ(r.TotalSize(), 146u + sizeof payload);
  EXPECT_EQ(std::memcmp(r.BufferAt(0), "VGL!", 4), 0) << "the old content stays";
  EXPECT_EQ(std::memcmp(data, payload, sizeof payload), 0);

  // DATA was added above and SIZE comes with the template; both names count as taken.
  EXPECT_EQ(r.AddField("DATA", "other", 5), nullptr);
  EXPECT_EQ(r.AddField("SIZE", nullptr, 4), nullptr);
  EXPECT_EQ(r.TotalSize(), 146u + sizeof payload) << "nothing changed";
  EXPECT_EQ(r.FieldCount(), 8u);
}

TEST(TaggedRecord, FilledFromReceivedBytesOnlyWhenAllAreThere) {
  std::vector<uint8_t> received(146);
  // Each byte holds its own index, so the first byte of a field reads back as that field's offset.
  for (size_t i = 0; i < received.size(); ++i) received[i] = static_cast<uint8_t>(i);
  TaggedRecord r(StatusRecordTemplate());
  // One byte short of the record. SIZE starts at 142, inside those 145 bytes, so a partial copy
  // would show there.
  EXPECT_FALSE(r.FillFrom(received.data(), 145));
  EXPECT_EQ(*r.FieldAddress("SIZE"), 0) << "nothing copied";
  ASSERT_TRUE(r.FillFrom(received.data(), received.size()));
  EXPECT_EQ(*r.FieldAddress("MAGI"), 12);
  EXPECT_EQ(*r.FieldAddress("SIZE"), 142);
  EXPECT_FALSE(r.FillFrom(nullptr, 1000));
}

}  // namespace
