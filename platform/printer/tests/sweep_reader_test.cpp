// The printer's own reading of print sweeps, written from the data format:
// the order in which the carriage takes the columns' bytes, the one coding
// it accepts, and the faults of a stream that it refuses, each named by its
// frame.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/printer/page_builder.h"
#include "platform/printer/sweep_columns.h"
#include "platform/printer/sweep_command.h"
#include "platform/printer/tests/stream_bytes.h"

namespace {

using namespace stream_bytes;

Bytes Move(uint8_t kind, uint16_t distance = 1800) {
  Bytes params = {kind, 1};
  Put16(params, distance);
  return Command(385, 7, kind == 2 || kind == 5 ? 2 : 1, 0, params);
}

Bytes Marker(uint32_t value, uint8_t kind) {
  Bytes p;
  Put32(p, value);
  p.insert(p.end(), {kind, 0, 0, 0});
  return Command(399, 7, kind == 2 ? 2 : 1, kind == 2 ? 4 : 0, p);
}

struct Ink {
  uint16_t resolution = 600;
  uint16_t nozzles = 1;
  uint16_t first_nozzle = 1;
  uint16_t one = 1;
  uint16_t nozzles_again = 1;
  int16_t start = 400;
  int16_t end = 424;
  uint8_t phase = 0;
};

struct Motion {
  uint8_t direction = 0;
  uint8_t pens = 0;
  int32_t paper = 0;
  int16_t start = 0;
  int16_t end = 0;
  uint16_t speed = 0;
  uint16_t move = 0;
};

// One black sweep to higher positions over carriage 400..424 through
// nozzle 1 of both black columns, at paper position 0.
struct Sweep {
  uint16_t format = 1;
  uint8_t direction = 2;
  uint8_t pens = 1;
  uint32_t length = 7;
  int32_t paper = 0;
  uint16_t rate = 18000;
  int16_t start = 400;
  int16_t end = 424;
  uint16_t speed = 12000;
  uint16_t move = 1800;
  uint8_t move_value = 1;
  Motion next;
  uint8_t mark = 8;
  std::vector<Ink> inks = {Ink{}, Ink{}};

  Bytes Params() const {
    Bytes p;
    Put16(p, format);
    p.push_back(direction);
    p.push_back(pens);
    Put32(p, length);
    Put32(p, 0);
    Put32(p, 0);
    Put32(p, static_cast<uint32_t>(paper));
    Put16(p, rate);
    Put16(p, static_cast<uint16_t>(start));
    Put16(p, static_cast<uint16_t>(end));
    Put16(p, speed);
    Put16(p, move);
    p.push_back(move_value);
    p.push_back(0);
    p.push_back(next.direction);
    p.push_back(next.pens);
    Put32(p, static_cast<uint32_t>(next.paper));
    Put16(p, static_cast<uint16_t>(next.start));
    Put16(p, static_cast<uint16_t>(next.end));
    Put16(p, next.speed);
    Put16(p, next.move);
    p.push_back(mark);
    p.push_back(static_cast<uint8_t>(inks.size()));
    for (const Ink& k : inks) {
      for (uint16_t v : {k.resolution, k.nozzles, k.first_nozzle, k.one, k.nozzles_again}) Put16(p, v);
      Put16(p, static_cast<uint16_t>(k.start));
      Put16(p, static_cast<uint16_t>(k.end));
      p.push_back(k.phase);
      p.push_back(0);
    }
    return p;
  }
  Bytes Frame() const { return Command(384, 7, 1, length, Params()); }
  printer::ScpCommand Scp() const {
    printer::ScpCommand c;
    c.code = 384;
    c.class_byte = 7;
    c.channel = 1;
    c.following_length = length;
    c.params = Params();
    return c;
  }
  Motion AsNext() const { return {direction, pens, paper, start, end, speed, move}; }
};

// Column 1 fires first with one inked dot, column 0 blank, then the four
// blank byte columns of the travel's end.
const Bytes kSweepData = {0x81, 0x80, 0x01, 0x01, 0x01, 0x01, 0x01};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

printer::PrintRun Print(const Bytes& stream) {
  return printer::PrintStream(stream.data(), stream.size(), printer::PrintSettings{});
}

// The order of the byte columns: by how far the carriage travels from the
// sweep's reference to each column's first byte boundary, equal distances
// by the head's column rank (1, 0, 7, 6, 5, 4, 3, 2); each round every
// column moves on one byte; the column whose travel ends last ends the
// sweep.
TEST(SweepReader, TheCarriageTakesTheColumnsInPhaseOrder) {
  // Three colour pens at 300 dpi (16 dots a byte), going up from 100. Each
  // column's span holds two data bytes and the two blank bytes of its end.
  Sweep colour;
  colour.pens = 0xE;
  colour.start = 100;
  colour.end = 110 + 48 + 16;
  const int16_t firsts[6] = {100, 100, 104, 110, 107, 101};  // columns 3, 2, 5, 4, 7, 6
  colour.inks.clear();
  for (int16_t first : firsts) {
    Ink k;
    k.resolution = 300;
    k.start = first;
    k.end = static_cast<int16_t>(first + 48 + 16);
    k.phase = static_cast<uint8_t>((16 - (first - 100) % 16) % 16);
    colour.inks.push_back(k);
  }
  printer::SweepCommand read;
  ASSERT_EQ(printer::ReadSweepCommand(colour.Scp(), printer::HeadLayout{}, &read), "");
  std::string order;
  for (const printer::ColumnStep& step : printer::ColumnSteps(read))
    order += std::to_string(read.columns[static_cast<size_t>(step.column)].number) + (step.data ? "d" : "b") + " ";
  EXPECT_EQ(order,
            "3d 2d 6d 5d 7d 4d 3d 2d 6d 5d 7d 4d 3b 2b 6b 5b 7b 4b 3b 2b 6b 5b 7b 4b ");

  // The black pen going down from 500: column 0 lies three dots lower, so
  // it meets its byte boundaries three dots after column 1; it also ends
  // lowest and so ends the sweep.
  Sweep black;
  black.direction = 1;
  black.start = 500 - 24 - 3 - 8;
  black.end = 500;
  black.inks = {Ink{}, Ink{}};
  black.inks[0].start = 500 - 24 - 8, black.inks[0].end = 500;
  black.inks[1].start = 497 - 24 - 8, black.inks[1].end = 497, black.inks[1].phase = 3;
  ASSERT_EQ(printer::ReadSweepCommand(black.Scp(), printer::HeadLayout{}, &read), "");
  order.clear();
  for (const printer::ColumnStep& step : printer::ColumnSteps(read))
    order += std::to_string(read.columns[static_cast<size_t>(step.column)].number) + ":" +
             std::to_string(step.position) + (step.data ? "d" : "b") + " ";
  EXPECT_EQ(order, "1:500d 0:497d 1:492d 0:489d 1:484b 0:481b 1:476b 0:473b ");
}

TEST(SweepReader, OnlyTheCanonicalCodingOfAColumn) {
  const struct {
    Bytes column;
    Bytes code;
  } cases[] = {
      {Bytes(3, 0), {0x03}},
      {Bytes(3, 5), {0x83, 0x05}},
      {{1, 2, 3}, {0xC3, 1, 2, 3}},
      {{1, 0, 2}, {0xC3, 1, 0, 2}},
      {{1, 2, 2, 2}, {0xC1, 1, 0x83, 2}},
      {Bytes(200, 0), {0x00, 0x48}},
      {Bytes(128, 0), {0x00}},
      {Bytes(64, 9), {0x80, 9}},
      {Bytes(65, 9), {0x80, 9, 0x81, 9}},
      {{1, 2, 2}, {0xC3, 1, 2, 2}},
      {{7}, {0x81, 7}},
      {{1, 0, 0}, {0xC1, 1, 0x02}},
  };
  for (const auto& c : cases) EXPECT_EQ(printer::CanonicalColumn(c.column.data(), c.column.size()), c.code);
}

TEST(SweepReader, AGoodStreamPrints) {
  const auto run = Print(Cat({Move(1), Frame(0, kSweepData), Sweep{}.Frame(), Frame(0, {}), Move(2), Move(5)}));
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].ended);
}

// Sweeps over the same place put drops on the same dots: the page keeps
// each dot once and counts its second and third drop beside it.
TEST(SweepReader, RepeatedDropsAreCountedBesideTheDots) {
  Sweep previewing;
  previewing.next = Sweep{}.AsNext();
  const Bytes twice = Cat({Move(1), Frame(0, kSweepData), previewing.Frame(), Frame(0, kSweepData), Sweep{}.Frame(),
                           Move(2), Move(5)});
  const Bytes thrice = Cat({Move(1), Frame(0, kSweepData), previewing.Frame(), Frame(0, kSweepData),
                            previewing.Frame(), Frame(0, kSweepData), previewing.Frame(), Frame(0, kSweepData),
                            Sweep{}.Frame(), Move(2), Move(5)});
  const auto once = Print(Cat({Move(1), Frame(0, kSweepData), Sweep{}.Frame(), Move(2), Move(5)}));
  ASSERT_TRUE(once.ok()) << once.error;
  for (const auto& more : once.pages.at(0).more_drops[0]) EXPECT_TRUE(more.rows.empty());
  const auto two = Print(twice);
  ASSERT_TRUE(two.ok()) << two.error;
  const printer::PrintedPage& page = two.pages.at(0);
  EXPECT_EQ(page.planes[0].CountDots(), 1u);
  EXPECT_EQ(page.more_drops[0][0].CountDots(), 1u);
  EXPECT_TRUE(page.more_drops[0][1].rows.empty());
  const auto four = Print(thrice);
  ASSERT_TRUE(four.ok()) << four.error;
  EXPECT_EQ(four.pages.at(0).planes[0].CountDots(), 1u);
  EXPECT_EQ(four.pages[0].more_drops[0][0].CountDots(), 1u);
  EXPECT_EQ(four.pages[0].more_drops[0][1].CountDots(), 1u);
  for (int ink = 1; ink < 4; ++ink) EXPECT_TRUE(four.pages[0].more_drops[ink][0].rows.empty());
}

// Each fault is refused with a message that names what is wrong and the
// frame it lies in.
TEST(SweepReader, FaultsOfTheStreamAreRefusedByFrame) {
  struct Case {
    const char* what;
    Bytes stream;
    const char* error;
  };
  auto page = [](Sweep s, const Bytes& data = kSweepData) {
    s.length = static_cast<uint32_t>(data.size());
    return Cat({Move(1), Frame(0, data), s.Frame(), Move(2), Move(5)});
  };
  Sweep phase;
  phase.inks[0].phase = 3;
  Sweep overlong;
  for (Ink& k : overlong.inks) k.nozzles = k.nozzles_again = 151;
  Sweep even;
  for (Ink& k : even.inks) k.first_nozzle = 2;
  Sweep travel;
  travel.end = 432;
  Sweep order;
  order.pens = 0xE;
  Sweep rate;
  rate.rate = 17000;
  Sweep count;
  count.inks[1].nozzles_again = 2;
  Sweep moves;
  moves.move = 2400;
  Sweep next_named;
  next_named.next = Sweep{}.AsNext();
  next_named.next.paper = 4;
  Sweep previewing;
  previewing.next = Sweep{}.AsNext();
  const Bytes one_pen_of_two = {0x81, 0x80, 0x01, 0x01, 0x01, 0x01, 0x01};
  const Case cases[] = {
      {"phase", page(phase), "ink record 1 (column 1): phase 3, its place gives 0 (frame 3 "},
      {"nozzles", page(overlong), "nozzles 1..302 of a pen of 300 (frame 3 "},
      {"first nozzle", page(even), "first nozzle 2 is even (frame 3 "},
      {"travel", page(travel), "sweep travel 400..432, its columns give 400..424 (frame 3 "},
      {"pens", page(order), "2 ink records for pen bits 14, not 6 (frame 3 "},
      {"rate", page(rate), "carriage rate 17000, not 18000 (frame 3 "},
      {"counts", page(count), "nozzle counts 1 and 2 (frame 3 "},
      {"moves", page(moves), "print sweep moves 1/2400, its page 1/1800 (frame 3 "},
      {"run", page(Sweep{}, {0x81, 0x80, 0xC1, 0x00, 0x01, 0x01, 0x01, 0x01}), "not coded the printer's one way"},
      {"blank ink", page(Sweep{}, {0x81, 0x80, 0x01, 0x81, 0x08, 0x01, 0x01, 0x01}), "carries ink where the column"},
      {"preview", Cat({Move(1), Frame(0, kSweepData), next_named.Frame(), Frame(0, kSweepData), Sweep{}.Frame(),
                       Move(2), Move(5)}),
       "is not the one previewed"},
      {"no preview", Cat({Move(1), Frame(0, kSweepData), Sweep{}.Frame(), Frame(0, kSweepData), Sweep{}.Frame()}),
       "preview said no sweep would follow (frame 5 "},
      {"preview at the end", page(previewing), "its last print sweep previews another"},
      {"end feed", Cat({Move(1), Frame(0, kSweepData), Sweep{}.Frame(), Move(2), Move(1)}),
       "without its end feed (paper move kind 5) right after it (frame 5 "},
      {"lone end feed", Cat({Move(1), Move(5)}), "an end feed (paper move kind 5) without a page end move before it (frame 2 "},
      {"leftover", Cat({Move(1), Frame(0, kSweepData), Sweep{}.Frame(), Frame(0, {1}), Move(2), Move(5)}),
       "1 bytes of sweep data that no print sweep took (frame 5 "},
      {"cancel count", Cat({Move(1), Frame(0, {1, 2}), Marker(3, 1)}), "cancel marker counts 3 bytes, 2 came"},
      {"job start", Cat({Frame(0, {9, 0xDE, 0xAD, 0xBE, 0xEF}), Marker(0xDEADBEEF, 2)}), "before the job start"},
      {"after abort", Cat({Move(1), Command(388, 6, 2, 0, {15, 0, 0, 0}), Frame(0, kSweepData), Sweep{}.Frame()}),
       "print sweep after the page was aborted (frame 4 "},
      {"outside", Cat({Frame(0, one_pen_of_two), Sweep{}.Frame()}), "print sweep outside a page (frame 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = Print(c.stream);
    EXPECT_FALSE(run.ok());
    EXPECT_NE(run.error.find(c.error), std::string::npos) << run.error;
  }
}

// A cancelled page: its eject may end with the end feed; the cancel and
// purge markers drop the data before them.
TEST(SweepReader, CancelledPagesAndPurges) {
  Bytes purge_data;
  for (int i = 0; i < 3; ++i) purge_data = Cat({purge_data, Frame(0, Bytes(128, 0))});
  const Bytes stream = Cat({Frame(0, {0xDE, 0xAD, 0xBE, 0xEF}), Marker(0xDEADBEEF, 2), Move(1),
                            Frame(0, {0x81, 0x80}), Command(388, 6, 2, 0, {15, 0, 0, 0}),
                            Command(398, 3, 2, 0, {0, 1, 0, 1}), Frame(0, {0xBE, 0xEF, 0xFE, 0xED}),
                            Marker(0xBEEFFEED, 2), Move(2), Move(5), Command(419, 7, 2, 0, {}), purge_data,
                            Frame(0, {0xBE, 0xEF, 0xFA, 0xDE}), Marker(0xBEEFFADE, 2)});
  const auto run = Print(stream);
  ASSERT_TRUE(run.ok()) << run.error;
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_TRUE(run.pages[0].aborted);
  EXPECT_FALSE(run.pages[0].ended);
}

}  // namespace
