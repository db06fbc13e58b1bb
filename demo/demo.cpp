// demo: prints one page through the whole back road of the system and
// leaves what the printer was sent and what it printed.
//
//   demo OUTDIR [--model NAME|1-6] [--mode draft|normal|best] [--input PICTURE.png] [--rastx]
//        [--test-header 1|2]
//
// The page (the built-in test page, or the picture) goes as colour and black
// band bitmaps to the model's virtual printer, whose band renderer
// halftones them with DOTSCRN; the SCP back end cuts the rows into sweeps and
// the spooler carries the framed command stream to the simulated printer on
// the printer's port. OUTDIR receives "printer-stream.prn" (the bytes the
// printer was sent) and "printed.png" (the page the printer printed). With
// --rastx every colour band of bytes is copied into place by the external
// renderer RASTX, as the page recorder's playback does with pictures. With
// --test-header the printer's "TestHeader" setting is 1 (compact codes) or 2
// (codes with labels), and TESTSTMP stamps the job's settings on the page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "demo/png_io.h"
#include "demo/print_road.h"
#include "demo/test_page.h"
#include "platform/win/root.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string out;
  std::u16string model = u"CV Brevant B87 Printer";
  uint16_t quality = 1;
  std::string modeName = "normal";
  std::string input;
  bool rastx = false;
  uint16_t testHeader = 0;
};

const char16_t* const kModels[] = {u"CV Brevant B87 Printer", u"CV Brevant C10 Printer", u"CV Brevant C11 Printer",
                                   u"QRT VX40 Printer",       u"CV Brevant C12 Printer", u"CV Pellam Printer"};

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c < 128 ? c : '?'));
  return out;
}

int Usage() {
  std::fprintf(stderr,
               "usage: demo OUTDIR [--model NAME|1-6] [--mode draft|normal|best] [--input PICTURE.png] [--rastx]\n"
               "            [--test-header 1|2]\n"
               "models:\n");
  int n = 1;
  for (const char16_t* m : kModels) std::fprintf(stderr, "  %d  %s\n", n++, Narrow(m).c_str());
  return 2;
}

bool Parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--model") {
      if (!value(&v)) return false;
      if (v.size() == 1 && v[0] >= '1' && v[0] <= '6') {
        o->model = kModels[v[0] - '1'];
      } else {
        bool found = false;
        for (const char16_t* m : kModels)
          if (Narrow(m) == v) o->model = m, found = true;
        if (!found) return false;
      }
    } else if (a == "--mode") {
      if (!value(&v)) return false;
      if (v == "best")
        o->quality = 0;
      else if (v == "normal")
        o->quality = 1;
      else if (v == "draft")
        o->quality = 2;
      else
        return false;
      o->modeName = v;
    } else if (a == "--input") {
      if (!value(&o->input)) return false;
    } else if (a == "--rastx") {
      o->rastx = true;
    } else if (a == "--test-header") {
      if (!value(&v) || (v != "1" && v != "2")) return false;
      o->testHeader = static_cast<uint16_t>(v[0] - '0');
    } else if (!a.empty() && a[0] != '-' && o->out.empty()) {
      o->out = a;
    } else {
      return false;
    }
  }
  return !o->out.empty();
}

// Without a runtime root given, the demo makes its own below OUTDIR with the
// printer-driver directory taken from the folder the demo itself lies in.
bool PrepareRoot(const fs::path& out) {
  if (const char* given = std::getenv("BREVANT_ROOT"); given && *given) return true;
  std::error_code ec;
  const fs::path root = fs::absolute(out / "root", ec);
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return false;
  fs::create_directories(root / "drivers", ec);
  for (const auto& e : fs::directory_iterator(self.parent_path(), ec)) {
    const fs::path to = root / "drivers" / e.path().filename();
    if (!fs::exists(to)) fs::create_symlink(e.path(), to, ec);
  }
  return setenv("BREVANT_ROOT", root.c_str(), 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, &o)) return Usage();
  const fs::path out = o.out;
  std::error_code ec;
  fs::create_directories(out, ec);
  if (!PrepareRoot(out)) {
    std::fprintf(stderr, "demo: cannot prepare a runtime root below %s\n", out.c_str());
    return 1;
  }

  demo::PrintJob job;
  job.model = o.model;
  job.quality = o.quality;
  job.rastx = o.rastx;
  job.testHeader = o.testHeader;
  std::string error;
  if (!demo::SetUpPrinter(job, &error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }

  const std::string caption = Narrow(o.model) + " - " + o.modeName;
  demo::PageRaster page;
  if (!o.input.empty()) {
    std::vector<uint8_t> rgb;
    uint32_t w = 0, h = 0;
    if (!demo::ReadPng(o.input, &rgb, &w, &h, &error)) {
      std::fprintf(stderr, "demo: %s: %s\n", o.input.c_str(), error.c_str());
      return 1;
    }
    page = demo::FitPicture(rgb, w, h, job.width, job.height);
  } else {
    page = demo::MakeTestPage(job.width, job.height, caption);
  }

  std::vector<uint8_t> stream;
  if (!demo::PrintPage(job, page, &stream, &error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  const fs::path stream_file = out / "printer-stream.prn";
  if (FILE* f = std::fopen(stream_file.c_str(), "wb")) {
    std::fwrite(stream.data(), 1, stream.size(), f);
    std::fclose(f);
  }
  std::printf("%s, %s: %zu bytes sent to the printer -> %s\n", Narrow(o.model).c_str(), o.modeName.c_str(),
              stream.size(), stream_file.c_str());

  const fs::path printed = out / "printed.png";
  if (!demo::PrintedPicture(stream, job, printed.string(), &error)) {
    std::fprintf(stderr, "demo: the printer's page: %s\n", error.c_str());
    return 1;
  }
  std::printf("the page the printer printed -> %s\n", printed.c_str());
  return 0;
}
