/*
 * Pins down the byte code of ColumnEncoder in three ways: exact codes for small inputs, a round
 * trip of many columns through the simulated printer's decoder, and the encoded size against
 * MaxEncodedSize. The tests share the Encode helper, which uses a new encoder for each column.
 */
#include "engine/device/column_encoder.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "engine/tests/test_bytes.h"
#include "platform/printer/sweep_columns.h"

namespace {

using engine_test::Bytes;
using engine_test::Cat;
using engine_test::Hex;

// The output is allocated at MaxEncodedSize first because Encode gets only a raw pointer and no
// capacity, then cut to the length it returns.
Bytes Encode(const Bytes& in) {
  Bytes out(ColumnEncoder::MaxEncodedSize(static_cast<uint32_t>(in.size())));
  out.resize(ColumnEncoder().Encode(in.data(), static_cast<uint32_t>(in.size()), out.data()));
  return out;
}

// Values wrap from 255 to 0, so neighbours always differ and a long result holds no runs.
Bytes Counting(int from, int count) {
  Bytes b(count);
  std::iota(b.begin(), b.end(), static_cast<uint8_t>(from));
  return b;
}

// The cases show a lead byte with kind and count: below 0x80 a zero run, from 0x80 a run of the
// next byte, from 0xC0 literals. A full count is written as 0, so 200 zeros are 128 (00) plus 72
// (48).
TEST(ColumnEncoder, GoldenCases) {
  const struct {
    const char* name;
    Bytes in;
    Bytes out;
  } cases[] = {
      {"zero run", Hex("00 00 00"), Hex("03")},
      {"byte run", Hex("05 05 05"), Hex("83 05")},
      {"literal", Hex("01 02 03"), Hex("C3 01 02 03")},
      {"a single zero stays in a literal", Hex("01 00 02"), Hex("C3 01 00 02")},
      {"three equal bytes end a literal", Hex("01 02 02 02"), Hex("C1 01 83 02")},
      {"two equal bytes do not", Hex("01 02 02 03"), Hex("C4 01 02 02 03")},
      {"two zeros do", Hex("01 00 00"), Hex("C1 01 02")},
      {"200 zeros", Bytes(200, 0), Hex("00 48")},
      {"128 zeros", Bytes(128, 0), Hex("00")},
      {"129 zeros", Bytes(129, 0), Hex("00 01")},
      {"64 equal bytes", Bytes(64, 7), Hex("80 07")},
      {"65 equal bytes", Bytes(65, 7), Hex("80 07 81 07")},
      {"a lone last byte is a run", Hex("00 09"), Hex("01 81 09")},
      {"a pair starts a run", Hex("03 03 04"), Hex("82 03 81 04")},
      {"65 literal bytes", Counting(1, 65), Cat({Hex("C0"), Counting(1, 64), Hex("C1 41")})},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.in), c.out) << c.name;
}

// Columns of many shapes, encoded one after another and read back by the
// simulated printer's decoder.
TEST(ColumnEncoder, RandomColumnsRoundTripThroughThePrinter) {
  // The fixed seed makes a failing column reproducible.
  std::mt19937 random(1234);
  auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  std::vector<Bytes> columns;
  for (int i = 0; i < 3000; ++i) {
    Bytes column(static_cast<size_t>(uniform(1, 400)));
    const int shape = i % 4;
    for (size_t k = 0; k < column.size(); ++k) {
      switch (shape) {
        case 0:
          column[k] = static_cast<uint8_t>(uniform(0, 255));
          break;  // dense
        case 1:
          column[k] = uniform(0, 9) == 0 ? static_cast<uint8_t>(uniform(1, 255)) : 0;
          break;  // sparse
        case 2:
          column[k] = static_cast<uint8_t>(uniform(0, 2));
          break;  // short runs
        default:
          // Repeats the previous byte seven times in eight, giving long runs; k > 0 comes first
          // because the first byte has no predecessor.
          column[k] = k > 0 && uniform(0, 7) != 0 ? column[k - 1] : static_cast<uint8_t>(uniform(0, 3));
      }
    }
    columns.push_back(std::move(column));
  }
  // The longest lengths 16 bits can hold, once as one repeated byte and once all literal.
  columns.push_back(Bytes(65535, 0xA5));
  columns.push_back(Counting(0, 65535));

  Bytes stream;
  for (const Bytes& column : columns) {
    const Bytes code = Encode(column);
    ASSERT_LE(code.size(), ColumnEncoder::MaxEncodedSize(static_cast<uint32_t>(column.size())));
    stream.insert(stream.end(), code.begin(), code.end());
  }
  // The codes lie back to back without lengths, so each column starts where the decoder stopped. A
  // mismatch ends the test, since later offsets would mean nothing.
  size_t at = 0;
  for (const Bytes& column : columns) {
    Bytes decoded(column.size());
    const auto d = printer::DecodeColumn(stream.data() + at, stream.size() - at, decoded.data(), decoded.size());
    ASSERT_EQ(d.fault, printer::ColumnFault::None) << "at " << at;
    ASSERT_EQ(decoded, column);
    at += d.used;
  }
  EXPECT_EQ(at, stream.size());
}

TEST(ColumnEncoder, WorstCasesStayWithinTheBound) {
  // Alternating bytes are all literal; pairs before a lone last byte end in
  // a run of one.
  Bytes alternating(1000);
  for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<uint8_t>(1 + i % 2);
  // 1000 literals make 15 groups of 64 and one of 40, hence 16 lead bytes.
  EXPECT_EQ(Encode(alternating).size(), 1000u + 16u);
  const Bytes tail = Hex("04 04 05");
  // Encoded as 82 04 81 05, one byte longer than the input.
  EXPECT_EQ(Encode(tail).size(), 4u);
  for (const Bytes* b : {static_cast<const Bytes*>(&alternating), &tail})
    EXPECT_LE(Encode(*b).size(), ColumnEncoder::MaxEncodedSize(static_cast<uint32_t>(b->size())));
}

}  // namespace
