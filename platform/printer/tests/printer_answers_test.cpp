// The simulated printer's answers on a link that carries replies.
#include "platform/printer/printer_answers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Query(uint16_t code, uint8_t class_byte, std::initializer_list<uint8_t> params) {
  // Sized first and filled: gcc 12 misreads an insert after a braced list
  // as a copy past the list's end.
  const uint8_t head[16] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code), 0,
                            static_cast<uint8_t>(16 + params.size()), class_byte, 0, 0, 1, 0, 0, 0, 0, 1, 4, 0, 0};
  Bytes p(16 + params.size());
  std::copy(std::begin(head), std::end(head), p.begin());
  std::copy(params.begin(), params.end(), p.begin() + 16);
  return p;
}

uint32_t Be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(PrinterAnswers, RepliesCarryTheItemsOfTheirQueries) {
  printer::PrinterAnswers printer({printer::Pen::Black, 3, 7, 512});
  // Version query 256: reply 257 with the version at offset 16.
  Bytes r = printer.Take(Query(256, 5, {}).data(), 16);
  ASSERT_EQ(r.size(), 20u);
  EXPECT_EQ(r[0] << 8 | r[1], 257);
  EXPECT_EQ(Be32(r, 16) >> 8, 0x010400u);
  // Item replies (393): the id at 16, the values from 20; the total length
  // is 16 and the item's size.
  const struct {
    uint32_t id;
    size_t size;
  } items[] = {{0x10000000, 16}, {0x10000001, 28}, {0x10000021, 8}, {0x10000022, 8},
               {0x10000023, 20}, {0x10000024, 8},  {0x10000080, 16}};
  for (const auto& item : items) {
    const Bytes q = Query(392, 5, {uint8_t(item.id >> 24), uint8_t(item.id >> 16), uint8_t(item.id >> 8),
                                   uint8_t(item.id)});
    r = printer.Take(q.data(), q.size());
    ASSERT_EQ(r.size(), 16 + item.size) << std::hex << item.id;
    EXPECT_EQ(r[0] << 8 | r[1], 393);
    EXPECT_EQ(size_t{r[2]} << 8 | r[3], r.size());
    EXPECT_EQ(Be32(r, 16), item.id);
  }
  // Device information: firmware major and minor in bytes 2 and 1 of its
  // second value, the buffer size in the sixth.
  const Bytes info = Query(392, 5, {0x10, 0, 0, 0x01});
  r = printer.Take(info.data(), info.size());
  EXPECT_EQ(Be32(r, 24), 0x00030700u);
  EXPECT_EQ(Be32(r, 40), 512u);
  // The pen alignment it was given comes back in the alignment item.
  const Bytes align = Query(397, 7, {0xFE, 0x01, 0, 0});
  EXPECT_TRUE(printer.Take(align.data(), align.size()).empty());
  const Bytes ask = Query(392, 5, {0x10, 0, 0, 0x21});
  r = printer.Take(ask.data(), ask.size());
  EXPECT_EQ(Be32(r, 20), 0xFE010000u);
  EXPECT_EQ(printer.PenType(), 20u);
  // The status block of a ready printer: raw value 1 with bit 12 and no
  // error bits, raw value 2 with top byte 1 and the finished page in bits
  // 8-23 (bits 8-15 its high byte), value 3 zero.
  const Bytes status = Query(392, 5, {0x10, 0, 0, 0});
  printer.set_finished_page(0x0102);
  r = printer.Take(status.data(), status.size());
  EXPECT_EQ(Be32(r, 20), 0x00001000u);
  EXPECT_EQ(Be32(r, 24), 0x01020100u);
  EXPECT_EQ(Be32(r, 28), 0u);
  EXPECT_EQ(printer.queries(), 11u);
  // Commands that ask nothing, and packets that are not whole, get no reply.
  const Bytes move = Query(385, 7, {1, 1, 7, 8});
  EXPECT_TRUE(printer.Take(move.data(), move.size()).empty());
  EXPECT_TRUE(printer.Take(info.data(), info.size() - 1).empty());
}

}  // namespace
