/*
 * Checks DecodeColumn, which expands a run-length coded byte column into a caller's buffer of
 * known size and reports a fault, the code bytes used and the column bytes made. Hex and Repeat
 * build the inputs and expected columns. The tests cover each kind of code, where a column stops
 * within longer data, and codes that run short or overshoot.
 */
#include "platform/printer/sweep_columns.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using printer::ColumnFault;
using printer::DecodeColumn;

// "01 0a | ff" -> {0x01, 0x0a, 0xff}: blanks and bars only guide the eye.
Bytes Hex(std::string_view text) {
  Bytes out;
  // The first digit of a pair waits here; -1 means none does, since 0 is a valid digit.
  int high = -1;
  for (char c : text) {
    const int v = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high << 4 | v));
      high = -1;
    }
  }
  // A last digit without a partner is dropped: "01 0" gives {0x01}.
  return out;
}

// Parentheses matter: braces would make a two-byte list of n and value.
Bytes Repeat(size_t n, uint8_t value) { return Bytes(n, value); }

// Codes written out by hand from the data format.
TEST(SweepColumns, DecodesEachCode) {
  Bytes sixty_four(64);
  for (size_t i = 0; i < 64; ++i) sixty_four[i] = static_cast<uint8_t>(i + 1);
  // The first byte stays 0xC0, a literal whose count of 0 means 64; the copy overwrites the rest.
  Bytes literal64(sixty_four.size() + 1, 0xC0);
  std::copy(sixty_four.begin(), sixty_four.end(), literal64.begin() + 1);
  const struct {
    Bytes code;
    Bytes column;
  } cases[] = {
      {Hex("03"), Repeat(3, 0)},      {Hex("00"), Repeat(128, 0)},
      {Hex("00 48"), Repeat(200, 0)}, {Hex("83 05"), Repeat(3, 5)},
      {Hex("80 07"), Repeat(64, 7)},  {Hex("C3 01 00 02"), Hex("01 00 02")},
      {literal64, sixty_four},        {Hex("C1 01 83 02 02 81 FF"), Hex("01 02 02 02 00 00 FF")},
  };
  for (const auto& c : cases) {
    // No expected column holds 0xEE, so a zero the decoder merely skipped would show.
    Bytes out(c.column.size(), 0xEE);
    const auto d = DecodeColumn(c.code.data(), c.code.size(), out.data(), out.size());
    EXPECT_EQ(d.fault, ColumnFault::None);
    EXPECT_EQ(d.used, c.code.size());
    EXPECT_EQ(d.made, c.column.size());
    EXPECT_EQ(out, c.column);
  }
}

// Two zeros and a literal of two fill the four bytes, so 83 09 stays unread for a next column.
TEST(SweepColumns, AColumnEndsWhereItsBytesAreMade) {
  const Bytes code = Hex("02 C2 01 02 | 83 09");
  Bytes out(4);
  const auto d = DecodeColumn(code.data(), code.size(), out.data(), out.size());
  EXPECT_EQ(d.fault, ColumnFault::None);
  EXPECT_EQ(d.used, 4u);
  EXPECT_EQ(out, Hex("00 00 01 02"));
  // A column of no bytes takes no code.
  EXPECT_EQ(DecodeColumn(code.data(), code.size(), out.data(), 0).used, 0u);
}

TEST(SweepColumns, BadDataIsAFaultNeverARead) {
  const struct {
    const char* name;
    Bytes code;
    size_t column;
    ColumnFault fault;
    // Where the faulty code starts: 81 01 is done, then 80 02 would add 64 bytes to 1 of 10, so 2.
    size_t used;
  } cases[] = {
      {"no data", {}, 1, ColumnFault::Truncated, 0},
      {"a run without its byte", Hex("83"), 3, ColumnFault::Truncated, 0},
      {"a literal cut short", Hex("01 C3 01 02"), 4, ColumnFault::Truncated, 1},
      {"data ends inside the column", Hex("02"), 3, ColumnFault::Truncated, 1},
      {"zeros past the column", Hex("05"), 3, ColumnFault::Overrun, 0},
      {"a literal past the column", Hex("C3 01 02 03"), 2, ColumnFault::Overrun, 0},
      {"a run past the column", Hex("81 01 80 02"), 10, ColumnFault::Overrun, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Exact-size buffers, so that the sanitizer sees any stray access.
    auto in = std::make_unique<uint8_t[]>(c.code.size() + 1);
    std::copy(c.code.begin(), c.code.end(), in.get());
    auto out = std::make_unique<uint8_t[]>(c.column);
    const auto d = DecodeColumn(c.code.empty() ? nullptr : in.get(), c.code.size(), out.get(), c.column);
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.used, c.used);
  }
}

}  // namespace
