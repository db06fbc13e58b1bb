// printer_streams: writes the canned printer-data streams (resource type 276)
// of one printer-resource module, made by the engine's own back end.
//
//   printer_streams SCRIPT OUTDIR
//
// SCRIPT is the module's resource script; its item table (type 100 id 101:
// menu id, test-page code base, alignment variant, cleaning variant) says
// which streams the model needs. OUTDIR gets one file per stream
// (<id>.bin) and "streams.rc", the script lines that take them in.
//
// Each stream holds only what goes between the device job start and end
// that printer control sends around it:
// - test pages: base + 0 on letter paper (the status monitor's choice when
//   Letter is the default paper), base + 1 on A4;
// - alignment variant 2: the control task's pages 116 (choices), 118
//   (choices with the third group) and 117 (check page);
// - cleaning variant 1: pairs 120/121, 122/123, 124/125 for the three steps;
//   variant 3: the pair 127/128 that every step sends;
// - 2112: two-way communication on (status reporting at every change).
// In a cleaning pair the first stream primes the pens before the service
// level is set; the second prints a nozzle check.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/capture_path.h"
#include "engine/datacomm_path.h"
#include "engine/device/page_format.h"
#include "engine/device/scp_device.h"
#include "engine/device/sweep_mode.h"
#include "engine/ioman.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxScript = 1 << 20;  // a resource script is a few kilobytes
constexpr uint32_t kBlackBytes = 600;  // a 600-dpi row of 8 inches
constexpr uint32_t kColourBytes = 300;
enum Plane : uint32_t { kK0 = 0, kK1 = 1, kCyan = 2, kMagenta = 3, kYellow = 4 };

// One row of the five planes at a time, as the back end's own pages send them.
class Rows {
 public:
  explicit Rows(SCPDevice* device) : device_(device) { Clear(); }
  void Fill(uint32_t plane, uint32_t from, uint32_t to, uint8_t value) {
    const uint32_t width = plane < 2 ? kBlackBytes : kColourBytes;
    for (uint32_t i = from; i <= to && i < width; ++i) rows_[plane][i] = value;
  }
  void Send(uint32_t times = 1) {
    RowSlot slots[5];
    for (uint32_t p = 0; p < 5; ++p) {
      const uint32_t width = p < 2 ? kBlackBytes : kColourBytes;
      const uint8_t* row = rows_[p].data();
      slots[p].data = row;
      slots[p].length = static_cast<uint16_t>(width);
      uint32_t first = 0;
      while (first < width && row[first] == 0) ++first;
      if (first < width) {
        uint32_t last = width;
        while (last > first && row[last - 1] == 0) --last;
        slots[p].first = static_cast<uint16_t>(first);
        slots[p].count = static_cast<uint16_t>(last - first);
      }
    }
    for (uint32_t i = 0; i < times; ++i) device_->SendRow(slots, 1);
    Clear();
  }
  void Blank(uint32_t count) { device_->BlankRows(count, 1); }

 private:
  void Clear() {
    for (auto& r : rows_) r.assign(kBlackBytes, 0);
  }
  SCPDevice* device_;
  std::vector<uint8_t> rows_[5];
};

// Letter (printer paper code 0) or A4 (code 2), units of 2400 dpi.
SCPPageFormat Paper(bool a4) {
  SCPPageFormat f;
  f.paper_code = a4 ? 2 : 0;
  f.paper_width = a4 ? 19843 : 20400;
  f.paper_height = a4 ? 28063 : 26400;
  f.left_margin = f.right_margin = 600;
  f.top_margin = 300;
  f.bottom_margin = 1200;
  return f;
}

RasterFormat BlackAndColour() {
  RasterFormat g;
  g.type = 2;
  g.black_x = g.black_y = 600;
  g.black_bits = 1;
  g.colour_x = g.colour_y = 300;
  g.colour_bits = 1;
  return g;
}

// A staircase of short dashes per plane: a missing nozzle shows as a gap.
void NozzleCheck(Rows& r) {
  for (uint32_t plane : {kK0, kK1, kCyan, kMagenta, kYellow}) {
    const uint32_t base = plane < 2 ? 40 + 260 * plane : 20 + 90 * (plane - 2);
    const uint32_t steps = plane < 2 ? 24 : 12;
    for (uint32_t s = 0; s < steps; ++s) {
      r.Fill(plane, base + s * (plane < 2 ? 10 : 7), base + s * (plane < 2 ? 10 : 7) + 1, 0xF0);
      r.Send(plane < 2 ? 4 : 2);
    }
  }
}

// The test page: solid bars of every ink, a nozzle check and a frame.
void TestPage(Rows& r) {
  r.Blank(60);
  for (uint32_t i = 0; i < 8; ++i) {
    r.Fill(kK0, 0, kBlackBytes - 1, i == 0 || i == 7 ? 0xFF : 0x00);
    r.Fill(kK1, 0, kBlackBytes - 1, i == 0 || i == 7 ? 0xFF : 0x00);
    r.Send();
  }
  for (uint32_t plane : {kK0, kCyan, kMagenta, kYellow}) {
    const uint32_t width = plane < 2 ? kBlackBytes : kColourBytes;
    r.Fill(plane, width / 10, width - width / 10, 0xFF);
    if (plane == kK0) r.Fill(kK1, width / 10, width - width / 10, 0xFF);
    r.Send(plane < 2 ? 120 : 60);
    r.Blank(30);
  }
  NozzleCheck(r);
}

// The control task's alignment pages: rows of numbered bars, one group per
// offset choice, each bar a little further right than the one before.
void AlignmentChoices(Rows& r, uint32_t groups) {
  r.Blank(300);
  for (uint32_t g = 0; g < groups; ++g) {
    for (uint32_t k = 0; k < 11; ++k) {
      const uint32_t at = 30 + 50 * k;
      r.Fill(kK0, at, at + 3, 0xFF);
      r.Fill(g == 0 ? kK1 : kK0, at + (k % 4), at + (k % 4) + 1, 0x3C);
      r.Fill(kMagenta, at / 2, at / 2 + 1, g == 2 ? 0xFF : 0x00);
    }
    r.Send(96);
    r.Blank(120);
  }
}

void AlignmentCheck(Rows& r) {
  r.Blank(300);
  for (uint32_t i = 0; i < 3; ++i) {
    r.Fill(kK0, 200, 400, 0xFF);
    r.Fill(kK1, 200, 400, 0xFF);
    r.Fill(kCyan, 100, 200, 0xFF);
    r.Send(24);
    r.Blank(48);
  }
}

struct Stream {
  uint32_t id;
  const char* what;
  std::vector<uint8_t> bytes;
};

// Runs `body` between a device job start and end, keeping only its bytes.
template <typename Body>
std::vector<uint8_t> Capture(Body body) {
  std::vector<uint8_t> bytes;
  bool ok = false;
  IOMan io(std::make_unique<CapturePath>(&bytes), nullptr, &ok);
  int32_t status = 0;
  SCPDevice device(&io, 0, 0, &status);
  if (!ok || status != 1) return {};
  io.OpenPath(nullptr);
  device.StartJob();
  const size_t from = bytes.size();
  body(device);
  std::vector<uint8_t> kept(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end());
  device.EndJob();
  io.ClosePath();
  return kept;
}

std::vector<uint8_t> Page(bool a4, void (*draw)(Rows&)) {
  return Capture([&](SCPDevice& d) {
    d.StartPage(Paper(a4), 0, 1, 1, kPageOptionNormal);
    d.SetGraphicsMode(BlackAndColour());
    Rows rows(&d);
    draw(rows);
    d.EndPage();
  });
}

// The item table's words: menu id, test-page base, alignment, cleaning.
bool ReadItemTable(const fs::path& script, uint32_t words[4], std::string* why) {
  const std::optional<std::string> text = win::ReadInputFile(script, kMaxScript, why);
  if (!text) return false;
  std::istringstream in(*text);
  const std::string mark = "data 100 101 hex \"";
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(mark, 0) != 0) continue;
    std::istringstream hex(line.substr(mark.size()));
    uint32_t bytes[8];
    for (uint32_t& b : bytes)
      if (!(hex >> std::hex >> b) || b > 0xFF) {
        *why = "item table 100/101 holds fewer than four words";
        return false;
      }
    for (int i = 0; i < 4; ++i) words[i] = bytes[2 * i] | bytes[2 * i + 1] << 8;
    return true;
  }
  *why = "has no item table 100/101";
  return false;
}

// Beside the target and then in its place: only a regular file is ever
// replaced, and a failed write leaves what was there.
bool Write(const fs::path& file, std::string_view bytes) {
  std::string why;
  if (win::Ok(win::WriteFileAtomic(file, bytes, &why))) return true;
  std::fprintf(stderr, "printer_streams: cannot write %s: %s\n", file.c_str(), why.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes the canned printer-data streams of a printer-resource module.", "printer_streams"};
  app.footer("Exit codes: 0 when every stream and streams.rc were written, 1 when the script cannot be\n"
             "read, a stream cannot be made or a file cannot be written, 2 for a command line it does not take.");
  std::string script, outdir;
  app.add_option("SCRIPT", script, "the module's resource script")->required();
  app.add_option("OUTDIR", outdir, "folder for the streams and streams.rc")->required();
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;

  uint32_t words[4] = {};
  std::string why;
  if (!ReadItemTable(script, words, &why)) {
    std::fprintf(stderr, "printer_streams: %s: %s\n", script.c_str(), why.c_str());
    return 1;
  }
  const uint32_t test_base = words[1], alignment = words[2], cleaning = words[3];

  std::vector<Stream> streams;
  streams.push_back({test_base, "test page, letter", Page(false, TestPage)});
  streams.push_back({test_base + 1, "test page, A4", Page(true, TestPage)});
  if (alignment == 2) {
    streams.push_back({116, "alignment choices", Page(false, [](Rows& r) { AlignmentChoices(r, 2); })});
    streams.push_back({118, "alignment choices, three groups", Page(false, [](Rows& r) { AlignmentChoices(r, 3); })});
    streams.push_back({117, "alignment check", Page(false, AlignmentCheck)});
  }
  auto prime = [] { return Capture([](SCPDevice& d) { d.controller()->protocol()->SendFiller(); }); };
  auto check = [] {
    return Capture([](SCPDevice& d) {
      SCPPageFormat f = Paper(false);
      d.StartPage(f, 0, 1, 1, kPageOptionNormal);
      d.SetGraphicsMode(BlackAndColour());
      Rows rows(&d);
      rows.Blank(120);
      NozzleCheck(rows);
      d.EndPage();
    });
  };
  if (cleaning == 1) {
    for (uint32_t id : {120u, 122u, 124u}) {
      streams.push_back({id, "cleaning: prime", prime()});
      streams.push_back({id + 1, "cleaning: nozzle check", check()});
    }
  } else if (cleaning == 3) {
    streams.push_back({127, "cleaning: prime", prime()});
    streams.push_back({128, "cleaning: nozzle check", check()});
  }
  streams.push_back({2112, "two-way communication on", Capture([](SCPDevice& d) {
                       d.controller()->protocol()->SendStatusReporting(0, 0, 1);
                     })});

  std::error_code ec;
  fs::create_directories(outdir, ec);
  std::ostringstream rc;
  rc << "# Canned printer-data streams, written by printer_streams.\n";
  for (const Stream& s : streams) {
    if (s.bytes.empty()) {
      std::fprintf(stderr, "printer_streams: %s: the back end made no stream %u\n", script.c_str(), s.id);
      return 1;
    }
    const fs::path file = fs::path(outdir) / (std::to_string(s.id) + ".bin");
    if (!Write(file, std::string_view(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size()))) return 1;
    rc << "# " << s.what << "\ndata 276 " << s.id << " file \"" << file.filename().string() << "\"\n";
  }
  return Write(fs::path(outdir) / "streams.rc", rc.str()) ? 0 : 1;
}
