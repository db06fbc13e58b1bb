#include "platform/printer/page_builder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/printer/sweep_columns.h"

namespace printer {

bool InkPlane::Dot(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return false;
  return (bits[static_cast<size_t>(y) * Stride() + static_cast<size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

size_t InkPlane::CountDots() const {
  size_t n = 0;
  for (uint8_t b : bits) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

namespace {

// The largest sheet the printer takes, grid dots: wide paper, and banner
// paper fifty pages long.
constexpr int64_t kMaxWidth = 600 * 24;
constexpr int64_t kMaxHeight = 600 * 11 * 60;

// A plane while its page prints: rows grow as dots land on them.
struct Canvas {
  std::vector<std::vector<uint8_t>> rows;
  int32_t width = 0;

  void Set(int32_t x, int32_t y) {
    if (static_cast<size_t>(y) >= rows.size()) rows.resize(static_cast<size_t>(y) + 1);
    std::vector<uint8_t>& row = rows[static_cast<size_t>(y)];
    const size_t byte = static_cast<size_t>(x) / 8;
    if (byte >= row.size()) row.resize(byte + 1, 0);
    row[byte] |= static_cast<uint8_t>(0x80u >> (x % 8));
    width = std::max(width, x + 1);
  }

  InkPlane Pack(int32_t width_all, int32_t height_all) const {
    InkPlane plane;
    plane.width = width_all;
    plane.height = height_all;
    plane.bits.assign(plane.Stride() * static_cast<size_t>(height_all), 0);
    for (size_t y = 0; y < rows.size(); ++y)
      std::copy(rows[y].begin(), rows[y].end(), plane.bits.begin() + static_cast<std::ptrdiff_t>(y * plane.Stride()));
    return plane;
  }
};

struct PageState {
  std::array<Canvas, 4> canvas;
  PrintedPage page;
};

// One nozzle column of a sweep, stepped as the head steps it.
struct Column {
  int number = -1;
  int pen = 0;
  int32_t w = 1;  // grid dots per data dot
  int32_t s = 8;  // grid dots per data byte
  int32_t first = 0;  // carriage positions
  int32_t last = 0;
  uint8_t phase = 0;
  uint16_t bytes = 0;        // per column of data
  uint16_t first_nozzle = 1;  // odd
  int32_t step = 0;
  int32_t current = 0;
  int32_t travel_end = 0;
  int32_t page_offset = 0;
  bool done = false;
};

int16_t S16(const ScpCommand& c, size_t at) { return static_cast<int16_t>(c.U16(at)); }

class SweepRun {
 public:
  SweepRun(const ScpCommand& command, const PrintSettings& settings) : c_(command), settings_(settings) {}

  // Prints the sweep's data onto the page; an error text when the command
  // and its data do not fit together.
  std::string Run(const std::vector<uint8_t>& data, PageState& page) {
    if (std::string e = Setup(); !e.empty()) return e;
    const int32_t position = static_cast<int32_t>(c_.U32(16));
    size_t at = 0;
    std::vector<uint8_t> bytes;
    for (;;) {
      Column* col = nullptr;
      int32_t a = 0;
      const int kind = Next(&col, &a);
      if (kind == kFinished) break;
      bytes.assign(col->bytes, 0);
      const ColumnDecode d = DecodeColumn(data.data() + at, data.size() - at, bytes.data(), bytes.size());
      if (d.fault != ColumnFault::None)
        return "sweep data of column " + std::to_string(col->number) + " is " +
               (d.fault == ColumnFault::Truncated ? "cut short" : "longer than the column") + " at data byte " +
               std::to_string(at + d.used);
      at += d.used;
      if (kind == kBlank) continue;
      Place(*col, static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + col->page_offset, INT32_MIN, INT32_MAX)),
            position, bytes, page);
    }
    if (at != data.size())
      return "sweep data of " + std::to_string(data.size()) + " bytes holds " + std::to_string(data.size() - at) +
             " bytes more than its columns";
    return {};
  }

 private:
  enum { kData = 0, kBlank = 1, kFinished = 2 };

  std::string Setup() {
    const uint32_t direction = c_.U8(2);
    const uint32_t pens = c_.U8(3);
    const uint32_t inks = c_.U8(47);
    if (direction != 1 && direction != 2) return "sweep direction " + std::to_string(direction);
    if (pens == 0 || pens > 0xF) return "sweep pen bits " + std::to_string(pens);
    if (inks != 2u * static_cast<uint32_t>(__builtin_popcount(pens)))
      return std::to_string(inks) + " ink records for pen bits " + std::to_string(pens);
    down_ = direction == 1;
    size_t record = 48;
    for (int pen = 0; pen < HeadLayout::kPens; ++pen) {
      if ((pens >> pen & 1) == 0) continue;
      for (uint8_t number : kPenColumns[pen]) {
        const uint32_t res = c_.U16(record);
        if (res == 0 || res > 600 || 600 % res != 0) return "ink resolution " + std::to_string(res);
        Column& col = columns_[number];
        col.number = number;
        col.pen = pen;
        col.w = static_cast<int32_t>(600 / res);
        col.s = 8 * col.w;
        col.bytes = static_cast<uint16_t>(c_.U16(record + 2));
        col.first_nozzle = static_cast<uint16_t>(c_.U16(record + 4));
        if (col.bytes == 0 || 2u * col.bytes > settings_.head.nozzles[pen] + 2u)
          return "ink record of " + std::to_string(col.bytes) + " nozzles for pen " + std::to_string(pen);
        const int32_t start = S16(c_, record + 10);
        const int32_t end = S16(c_, record + 12);
        col.first = down_ ? start + col.s : start;
        col.last = down_ ? end : end - col.s;
        if (col.last < col.first) return "ink record ends before it starts";
        col.phase = static_cast<uint8_t>(c_.U8(record + 14));
        if (col.phase >= col.s) return "ink phase " + std::to_string(col.phase);
        col.step = down_ ? -col.s : col.s;
        col.travel_end = down_ ? col.first : col.last;
        const int32_t offset = settings_.head.column_offset[number] - settings_.left_margin;
        col.page_offset = down_ ? offset + col.w - col.s : offset;
        record += 16;
      }
    }
    int left = -1;
    int right = -1;
    for (int i = 0; i < HeadLayout::kColumns; ++i) {
      const Column& col = columns_[i];
      if (col.number < 0) continue;
      if (left < 0 || col.first < columns_[left].first) left = i;
      if (right < 0 || col.last > columns_[right].last) right = i;
    }
    finishing_ = down_ ? left : right;
    for (Column& col : columns_) {
      if (col.number < 0) continue;
      if (down_)
        col.current = columns_[right].last - col.phase;
      else
        col.current = col.phase == 0 ? columns_[left].first : columns_[left].first - col.phase + col.s;
    }
    // Columns fire by phase, ties by rank.
    std::array<bool, 8> taken{};
    for (;;) {
      int best = -1;
      int32_t best_key = 0;
      for (int i = 0; i < HeadLayout::kColumns; ++i) {
        const Column& col = columns_[i];
        if (col.number < 0 || taken[i]) continue;
        const int32_t key = down_ ? col.phase : (col.s - col.phase) % col.s;
        if (best < 0 || key < best_key || (key == best_key && kColumnRank[i] < kColumnRank[best])) {
          best = i;
          best_key = key;
        }
      }
      if (best < 0) break;
      taken[best] = true;
      order_.push_back(best);
    }
    return {};
  }

  int Next(Column** out, int32_t* position) {
    for (;;) {
      if (columns_[finishing_].done) return kFinished;
      bool open = false;
      for (int i : order_) open |= !columns_[i].done;
      if (!open) return kFinished;
      Column& col = columns_[order_[cursor_]];
      cursor_ = (cursor_ + 1) % order_.size();
      if (col.done) continue;
      const int32_t a = col.current;
      col.current += col.step;
      if (a < col.first || a > col.last) {
        if (col.step > 0 ? a > col.travel_end : a < col.travel_end) col.done = true;
        continue;
      }
      *out = &col;
      if (std::abs(col.travel_end - a) >= 2 * col.s) {
        *position = a;
        return kData;
      }
      *position = 0;
      if (a == col.travel_end) col.done = true;
      return kBlank;
    }
  }

  void Place(const Column& col, int32_t x, int32_t position, const std::vector<uint8_t>& bytes, PageState& page) {
    const int pen = col.pen;
    const int32_t pitch = settings_.head.pitch[pen];
    const bool odd = kPenColumns[pen][0] == col.number;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == 0) continue;
      const int32_t nozzle = col.first_nozzle + (odd ? 0 : 1) + 2 * static_cast<int32_t>(i);
      const int64_t row =
          int64_t{position} + int64_t{nozzle} * pitch + settings_.head.vertical_offset[pen] - settings_.top_margin;
      for (int bit = 0; bit < 8; ++bit) {
        if ((bytes[i] >> (7 - bit) & 1) == 0) continue;
        // A dot covers its data dot's width and the nozzle pitch.
        for (int32_t dy = 0; dy < pitch; ++dy) {
          for (int32_t dx = 0; dx < col.w; ++dx) {
            const int64_t px = int64_t{x} + bit * col.w + dx;
            const int64_t py = row + dy;
            if (px < 0 || py < 0 || px >= kMaxWidth || py >= kMaxHeight) {
              ++page.page.dots_off_page;
              continue;
            }
            page.canvas[pen].Set(static_cast<int32_t>(px), static_cast<int32_t>(py));
          }
        }
      }
    }
  }

  const ScpCommand& c_;
  const PrintSettings& settings_;
  bool down_ = false;
  std::array<Column, 8> columns_{};
  std::vector<int> order_;
  size_t cursor_ = 0;
  int finishing_ = 0;
};

PrintedPage Finish(PageState& state) {
  int32_t width = 0;
  int32_t height = 0;
  for (const Canvas& c : state.canvas) {
    width = std::max(width, c.width);
    height = std::max(height, static_cast<int32_t>(c.rows.size()));
  }
  PrintedPage page = std::move(state.page);
  for (size_t i = 0; i < state.canvas.size(); ++i) page.planes[i] = state.canvas[i].Pack(width, height);
  return page;
}

}  // namespace

PrintRun PrintStream(const uint8_t* data, size_t size, const PrintSettings& settings) {
  PrintRun run;
  const StreamResult stream = ReadCommandStream(data, size);
  std::vector<uint8_t> pending;  // data since the last command that took or dropped it
  std::unique_ptr<PageState> page;
  auto close_page = [&] {
    if (page) run.pages.push_back(Finish(*page));
    page.reset();
  };
  auto fail = [&](size_t offset, std::string why) {
    run.error = std::move(why) + " at offset " + std::to_string(offset);
    run.error_offset = offset;
  };
  for (const StreamItem& item : stream.items) {
    if (item.type == FrameType::Data) {
      run.text.push_back("data " + std::to_string(item.data.size()) + " bytes");
      pending.insert(pending.end(), item.data.begin(), item.data.end());
      continue;
    }
    const ScpCommand& c = item.command;
    run.text.push_back(DescribeCommand(c));
    switch (c.code) {
      case 385: {
        const uint32_t kind = c.U8(0);
        if (kind == 1) {
          close_page();
          page = std::make_unique<PageState>();
        } else if (kind == 2 && page) {
          page->page.ended = true;
          close_page();
        }
        break;
      }
      case 384: {
        if (!page) {
          fail(item.offset, "print sweep outside a page");
          break;
        }
        if (pending.size() != c.following_length) {
          fail(item.offset, "print sweep of " + std::to_string(c.following_length) + " data bytes after " +
                                std::to_string(pending.size()));
          break;
        }
        SweepRun sweep(c, settings);
        if (std::string e = sweep.Run(pending, *page); !e.empty()) {
          fail(item.offset, e);
          break;
        }
        ++page->page.sweeps;
        pending.clear();
        break;
      }
      case 399:  // a cancelled sweep's bytes, or a marker's
        pending.clear();
        break;
      case 388:
        if (page) page->page.aborted = true;
        break;
      default:
        break;
    }
    if (!run.error.empty()) break;
  }
  if (run.error.empty() && !stream.ok()) {
    run.error = stream.message;
    run.error_offset = stream.fault_offset;
  }
  close_page();
  return run;
}

}  // namespace printer
