// demo: prints one page through the whole back road of the system and
// leaves what the printer was sent and what it printed.
//
//   demo OUTDIR [--model NAME|1-6] [--mode draft|normal|best] [--media CODE]
//        [--input PICTURE.png] [--rastx] [--test-header 1|2]
//        [--document [--copies N] [--collate] [--summary | --preview [--continue-after S]]]
//
// CODE is the media word of the model's capability file, such as 0x0C00
// (plain paper, the default) or 0x1002 (glossy film).
//
// The page (the built-in test page, or the picture) is recorded into colour
// and black render lists by RENDPIPE, and each band played from them goes
// to the model's virtual printer, whose band renderer
// halftones them with DOTSCRN; the SCP back end cuts the rows into sweeps and
// the spooler carries the framed command stream to the simulated printer on
// the printer's port. OUTDIR receives "printer-stream.prn" (the bytes the
// printer was sent) and "printed.png" (the page the printer printed). With
// --rastx the colour layer's bands of bytes are played by the external
// renderer RASTX instead of RENDPIPE's own; with
// --test-header the printer's "TestHeader" setting is 1 (compact codes) or 2
// (codes with labels), and TESTSTMP stamps the job's settings on the page.
//
// With --document the demo then prints the test page a second time as an
// application would, as drawing calls: KGRAPH makes the kernel packet
// stream of them, a spooler job keeps it and its runner plays it through
// DRVSHIM and GFXDRV, which records the page with RENDPIPE and prints it
// through the same engine. OUTDIR receives "document.km" (the job's file of
// blocks), "document-stream.prn" and "document.png" (its first sheet).
// --copies N and --collate go into the document's device mode; each sheet
// the printer printed after the first is "document-N.png". --summary turns
// on the job summary at the document's start; unattended, its default
// button (Print) answers it, and "job-summary-1.png" shows it as it showed.
// --preview shows the print preview instead, which prints when its
// automatic continue runs (a minute, or the seconds of --continue-after);
// "preview-1.png" is its last look.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "demo/document_road.h"
#include "demo/page_source.h"
#include "demo/print_road.h"
#include "demo/test_page.h"
#include "monitor/vp_cap.h"
#include "platform/png/png_reader.h"
#include "platform/ui/snapshot.h"
#include "platform/win/command_line.h"
#include "platform/win/driver_folder.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  std::string out;
  std::u16string model = u"CV Brevant B87 Printer";
  uint16_t quality = 1;
  std::string modeName = "normal";
  uint16_t media = 0x0C00;
  std::string input;
  std::string pictures;  // where the test page's colour layer is kept for the run's next page
  bool rastx = false;
  uint16_t testHeader = 0;
  bool document = false;
  demo::DocumentChoices choices;
};

const char16_t* const kModels[] = {u"CV Brevant B87 Printer", u"CV Brevant C10 Printer", u"CV Brevant C11 Printer",
                                   u"QRT VX40 Printer",       u"CV Brevant C12 Printer", u"CV Pellam Printer"};
// The short names people call the models by, in the same order.
const char* const kShortModels[] = {"B87", "C10", "C11", "VX40", "C12", "Pellam"};

std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c < 128 ? c : '?'));
  return out;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The model a --model text names: its number (1-6), its short name (B87)
// or its full name, without regard to case; -1 for none.
int ModelIndex(const std::string& text) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '6') return text[0] - '1';
  for (int i = 0; i < 6; ++i)
    if (SameNoCase(text, kShortModels[i]) || SameNoCase(text, Narrow(kModels[i]))) return i;
  return -1;
}

// -1 to go on, else the exit code.
int Parse(int argc, char** argv, Options* o) {
  std::string models = "the printer model, by number, short name or name (any case):";
  for (int i = 0; i < 6; ++i)
    models += "\n  " + std::to_string(i + 1) + "  " + kShortModels[i] + "  " + Narrow(kModels[i]);
  CLI::App app{"Prints one page through the system to the simulated printer; OUTDIR receives\n"
               "printer-stream.prn (what the printer was sent) and printed.png (what it printed).",
               "demo"};
  std::string model;
  app.add_option("OUTDIR", o->out, "folder for the results (made when missing)")->required();
  app.add_option("--model", model, models);
  app.add_option("--mode", o->modeName, "print mode")->check(CLI::IsMember({"draft", "normal", "best"}));
  std::string media;
  app.add_option("--media", media,
                 "a media word of the model, such as 0x0C00 (plain paper, the default); one that\n"
                 "the model's capability file lacks is refused (exit 2)");
  app.add_option("--input", o->input, "a PNG picture to print in place of the test page");
  app.add_option("--test-page-cache", o->pictures,
                 "a folder of the run where the test page's colour layer is kept for its next page of the same "
                 "size, so that it is painted once a run")
      ->excludes(app.get_option("--input"));
  app.add_flag("--rastx", o->rastx, "play the colour layer's bands of bytes through the renderer RASTX");
  app.add_option("--test-header", o->testHeader, "stamp the job's settings on the page: 1 codes, 2 with labels")
      ->check(CLI::Range(1, 2));
  app.add_flag("--document", o->document,
               "then print the test page as drawing calls through KGRAPH, the spooler and GFXDRV:\n"
               "document.km (the job's blocks), document-stream.prn and document.png")
      ->excludes(app.get_option("--input"));
  app.add_option("--copies", o->choices.copies, "copies of the document (its device mode's copy count)")
      ->check(CLI::Range(1, 999))
      ->needs(app.get_option("--document"));
  app.add_flag("--collate", o->choices.collate, "collate the document's copies")->needs(app.get_option("--document"));
  app.add_flag("--summary", o->choices.summary,
               "show the job summary at the document's start (answered by its default button, Print):\n"
               "job-summary-1.png (the dialog as it showed)")
      ->needs(app.get_option("--document"));
  app.add_flag("--preview", o->choices.preview,
               "show the print preview before the document prints; it prints when the preview's automatic\n"
               "continue runs, after a minute or --continue-after: preview-1.png (the window with its sheet)")
      ->needs(app.get_option("--document"))
      ->excludes(app.get_option("--summary"));
  app.add_option("--continue-after", o->choices.continueSeconds,
                 "seconds the unanswered preview waits before the document prints (a minute when not given)")
      ->check(CLI::Range(1, 3600))
      ->needs(app.get_option("--preview"));
  app.add_flag("--printer-defaults", o->choices.printer_defaults,
               "print with the default device mode of the root's printer named as the model (set with\n"
               "prnadmin properties): its quality, media, copies and collation; give the root as BREVANT_ROOT")
      ->excludes(app.get_option("--mode"))
      ->excludes(app.get_option("--media"))
      ->excludes(app.get_option("--copies"))
      ->excludes(app.get_option("--collate"));
  app.footer("Exit codes: 0 when every page printed, 1 when printing failed (the reason is named), 2 for a\n"
             "command line it does not take, a model or a media word it does not know.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  o->quality = o->modeName == "best" ? 0 : o->modeName == "draft" ? 2 : 1;
  if (app.get_option("--media")->count() > 0) {
    char* end = nullptr;
    const unsigned long code = std::strtoul(media.c_str(), &end, 0);
    if (media.empty() || *end || code > 0xFFFF) {
      std::fprintf(stderr, "demo: \"%s\" is not a media word (such as 0x0C00)\n", media.c_str());
      return 2;
    }
    o->media = static_cast<uint16_t>(code);
  }
  if (app.get_option("--model")->count() == 0) return -1;
  if (const int index = ModelIndex(model); index >= 0) {
    o->model = kModels[index];
    return -1;
  }
  std::fprintf(stderr, "demo: no printer model \"%s\"; --help lists them\n", model.c_str());
  return 2;
}

// The results folder, made when missing; false with a message when it
// cannot be written in.
bool PrepareOutput(const fs::path& out) {
  std::error_code ec;
  fs::create_directories(out, ec);
  if (std::error_code is; !fs::is_directory(out, is)) {
    if (!ec) ec = is;
    std::fprintf(stderr, "demo: %s is not a folder that can be made%s%s\n", out.c_str(), ec ? ": " : "",
                 ec ? ec.message().c_str() : "");
    return false;
  }
  if (::access(out.c_str(), W_OK | X_OK) != 0) {
    std::fprintf(stderr, "demo: the folder %s is not writable: %s\n", out.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

// Without a runtime root given, the demo makes its own below OUTDIR with the
// printer-driver directory taken from the folder the demo itself lies in.
bool PrepareRoot(const fs::path& out, std::string* error) {
  std::error_code ec;
  if (const char* given = std::getenv("BREVANT_ROOT"); given && *given) {
    // A fresh root given by the user gets its printer-driver directory
    // filled as prnadmin fills it; one that has the driver is left alone.
    const fs::path drivers = win::DriversDir();
    const fs::path build = win::BuildDriverFolder();
    const auto filled = [&] { return fs::exists(drivers / "libdrvshim.so", ec); };
    if (build.empty() || win::FillDriverFolder(build, drivers, filled, error)) return true;
    *error = "cannot fill the printer-driver directory " + drivers.string() + ": " + *error;
    return false;
  }
  const fs::path root = fs::absolute(out / "root", ec);
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    *error = "cannot make the runtime root " + root.string() + ": " + ec.message();
    return false;
  }
  if (!win::FillDriverFolder(self.parent_path(), root / "drivers", nullptr, error)) {
    *error = "cannot make the runtime root " + root.string() + ": " + *error;
    return false;
  }
  return setenv("BREVANT_ROOT", root.c_str(), 1) == 0;
}

bool WriteStream(const fs::path& path, const std::vector<uint8_t>& stream, std::string* error);

// Whether the job's media word is one of its model's media types, and the
// quality the media prints at when the job's is asked: a media may print
// another mode in place of one it has no tables for (glossy film and photo
// paper print best when draft is asked).
bool KnownMedia(const demo::PrintJob& job, uint16_t* printed) {
  VPCapabilities* caps = nullptr;
  *printed = job.quality;
  return VPCapabilities::VPCapGetPointer(caps, job.printer.c_str(), job.port.c_str()) == 0 && caps &&
         caps->IsValidMediaType(job.media, printed) == 1;
}

const char* ModeName(uint16_t quality) { return quality == 0 ? "best" : quality == 2 ? "draft" : "normal"; }

// The test page as drawing calls, through the spooler's job of the packet
// stream; 0 or the exit code.
int PrintTheDocument(demo::PrintJob& job, const fs::path& out, const std::string& caption,
                     const demo::DocumentChoices& choices) {
  std::string error;
  demo::PrintedDocument printed;
  // The summary is answered at once and the preview continues on its own;
  // their pictures are what a user would have seen.
  const fs::path dialog = out / (choices.summary ? "job-summary" : "preview");
  if (choices.summary || choices.preview) ui::SnapshotDialogsAs(dialog);
  const bool printed_ok = demo::SetUpDocumentPrinting(job, &error, choices) &&
                          demo::PrintDocument(job, caption, choices, &printed, &error);
  ui::SnapshotDialogsAs({});
  if (!printed_ok) {
    std::fprintf(stderr, "demo: the document: %s\n", error.c_str());
    return 1;
  }
  if (choices.summary || choices.preview) {
    const char* what = choices.summary ? "the job summary" : "the print preview";
    fs::path png = dialog;
    png += "-1.png";
    if (std::error_code ec; !fs::exists(png, ec)) {
      std::fprintf(stderr, "demo: %s did not show (no %s)\n", what, png.c_str());
      return 1;
    }
    std::printf("%s as it showed -> %s\n", what, png.c_str());
  }
  for (const auto& [name, bytes] : {std::pair{"document.km", &printed.job_file}, {"document-stream.prn", &printed.stream}})
    if (!WriteStream(out / name, *bytes, &error)) {
      std::fprintf(stderr, "demo: cannot write %s: %s\n", (out / name).c_str(), error.c_str());
      return 1;
    }
  std::printf("the document: %zu bytes of drawing calls -> %s, %zu bytes sent to the printer -> %s\n",
              printed.job_file.size(), (out / "document.km").c_str(), printed.stream.size(),
              (out / "document-stream.prn").c_str());
  const fs::path png = out / "document.png";
  size_t sheets = 0;
  if (!demo::PrintedPicture(printed.stream, job, png.string(), &error, &sheets)) {
    std::fprintf(stderr, "demo: the printer's document page: %s\n", error.c_str());
    return 1;
  }
  std::printf("the document page the printer printed -> %s", png.c_str());
  if (sheets > 1) std::printf(", %zu sheets in all (document-2.png ...)", sheets);
  std::printf("\n");
  return 0;
}

// Beside the target and then in its place: a failed write leaves whatever
// was there, and nothing but a file is ever replaced.
bool WriteStream(const fs::path& path, const std::vector<uint8_t>& stream, std::string* error) {
  const std::string_view bytes(reinterpret_cast<const char*>(stream.data()), stream.size());
  return win::Ok(win::WriteFileAtomic(path, bytes, error));
}

}  // namespace

int main(int argc, char** argv) {
  // One page's stages free buffers of many megabytes that the next stage
  // asks for again: kept in the heap rather than unmapped, they are not
  // faulted in afresh.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  Options o;
  if (const int status = Parse(argc, argv, &o); status >= 0) return status;
  const fs::path out = o.out;
  std::string error;
  if (!PrepareOutput(out)) return 1;
  if (!PrepareRoot(out, &error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  // A root that is not the user's own is refused with its reason.
  if (!win::RequireSafeRoot("demo")) return 1;

  // The picture is opened before the printer is set up, so that a picture
  // that cannot be printed costs no job.
  pngio::PngReader picture;
  if (!o.input.empty() && !picture.Open(o.input, pngio::PngReader::Format::kRgb)) {
    std::fprintf(stderr, "demo: %s: %s\n", o.input.c_str(), picture.error().c_str());
    return 1;
  }

  demo::PrintJob job;
  // A printer of each model, named as its model: demos of several models
  // may print at once on one runtime root.
  job.printer = o.model;
  job.model = o.model;
  job.quality = o.quality;
  job.media = o.media;
  job.rastx = o.rastx;
  job.testHeader = o.testHeader;
  if (o.choices.printer_defaults) {
    job.keepDefaults = true;
    if (!demo::ReadPrinterDefaults(job, &o.choices, &error)) {
      std::fprintf(stderr, "demo: %s\n", error.c_str());
      return 1;
    }
    o.media = job.media;
    o.quality = job.quality;
    o.modeName = ModeName(o.quality);
  }
  if (!demo::SetUpPrinter(job, &error)) {
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  uint16_t printed_quality = job.quality;
  if (!KnownMedia(job, &printed_quality)) {
    std::fprintf(stderr, "demo: --media 0x%04X is no media of the %s (see its capability file)\n", o.media,
                 Narrow(o.model).c_str());
    return 2;
  }
  // The demo's line, the page and the folders say the mode that prints.
  std::string asked_note;
  if (printed_quality != o.quality) {
    asked_note = " (" + o.modeName + " was asked; the media prints " + ModeName(printed_quality) + " instead)";
    o.modeName = ModeName(printed_quality);
  }

  char media[32];
  std::snprintf(media, sizeof media, "media 0x%04X", o.media);
  std::unique_ptr<demo::PageSource> source;
  demo::PageRaster page;
  if (!o.input.empty()) {
    source = std::make_unique<demo::PictureSource>(picture, job.width, job.height);
  } else {
    page = demo::MakeTestPage(job.width, job.height, Narrow(o.model) + " - " + o.modeName + " - " + media,
                               o.pictures);
    source = std::make_unique<demo::RasterSource>(page);
  }

  std::vector<uint8_t> stream;
  if (!demo::PrintPage(job, *source, &stream, &error)) {
    if (!o.input.empty() && !source->error().empty()) error = o.input + ": " + source->error();
    std::fprintf(stderr, "demo: %s\n", error.c_str());
    return 1;
  }
  const fs::path stream_file = out / "printer-stream.prn";
  if (!WriteStream(stream_file, stream, &error)) {
    std::fprintf(stderr, "demo: cannot write %s: %s\n", stream_file.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s, %s%s, %s: %zu bytes sent to the printer -> %s\n", Narrow(o.model).c_str(), o.modeName.c_str(),
              asked_note.c_str(), media, stream.size(), stream_file.c_str());

  const fs::path printed = out / "printed.png";
  if (!demo::PrintedPicture(stream, job, printed.string(), &error)) {
    std::fprintf(stderr, "demo: the printer's page: %s\n", error.c_str());
    return 1;
  }
  std::printf("the page the printer printed -> %s\n", printed.c_str());
  if (!o.document) return 0;
  return PrintTheDocument(job, out, Narrow(o.model) + " - " + o.modeName + " - drawing calls", o.choices);
}
