// simprinter: the simulated printer on the command line. Reads a command
// stream from a file, standard input, a pipe port of the spooler or the jobs
// kept for a simulated printer on a port; lists its commands and writes
// each printed page as a PNG.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/parport/device.h"
#include "platform/printer/control_file.h"
#include "platform/printer/page_builder.h"
#include "platform/printer/port_printer.h"
#include "platform/printer/page_png.h"
#include "platform/printer/printer_faults.h"
#include "platform/spooler/port_output.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/local_socket.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path out = ".";
  bool inks = false;
  bool quiet = false;
  bool no_pictures = false;
  printer::PrintSettings settings;
  printer::PageLook look;
  std::vector<std::string> drops;
  std::string file;
  std::string pipe;
  std::string port;
  std::string job;
  std::string lpt;
  std::string model = "Simulated";
  std::vector<std::string> faults;           // KIND@PAGE
  std::vector<std::string> each_job_faults;  // KIND@PAGE, in every job
  std::string control;                       // the file whose faults the printer shows
  int jobs = 1;
  int timeout_seconds = 600;
  int wait_seconds = 60;
};

// A stream larger than this is no print job: the largest page the printer
// takes is some tens of megabytes of sweeps.
constexpr size_t kMaxStream = size_t{1} << 30;

// A command stream begins with a frame's '$': once the first byte says
// otherwise, nothing after it is read (the reader stops at that byte).
bool NoStream(std::string_view read) { return !read.empty() && read[0] != '$'; }

// The stream on an open descriptor, up to the limit; false with the reason.
bool ReadAll(int fd, std::string* data, std::string* why) {
  std::optional<std::string> read = win::ReadInputFd(fd, kMaxStream, why, NoStream);
  if (!read) return false;
  *data = std::move(*read);
  return true;
}

// A file's stream; false with a message that names the file. Only a
// regular file is read: a FIFO or device would hold the printer or never
// end.
bool ReadFileStream(const fs::path& path, std::string* data) {
  std::string why;
  std::optional<std::string> read = win::ReadInputFile(path, kMaxStream, &why, NoStream);
  if (read) {
    *data = std::move(*read);
    return true;
  }
  std::cerr << "simprinter: cannot read " << path.string() << ": " << why << '\n';
  return false;
}

std::span<const uint8_t> Bytes(const std::string& data) {
  return {reinterpret_cast<const uint8_t*>(data.data()), data.size()};
}

// One connection on the pipe port's socket, read to its end. The writer
// has wait_ms to connect and to send each next piece.
bool ReadPipe(const std::string& name, int wait_ms, std::vector<uint8_t>* data, std::string* why) {
  const fs::path path = spl::PipePortPath(win::FromUtf8(name));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  const std::string text = path.string();
  // Bound where the port's writer looks, however long the root's path.
  const int listener = win::ListenLocal(path);
  if (listener < 0) {
    *why = "cannot listen at " + text;
    return false;
  }
  // Waits for the writer within the time limit; false when it passed.
  auto ready = [&](int fd) {
    pollfd p{fd, POLLIN, 0};
    int n;
    while ((n = ::poll(&p, 1, wait_ms)) < 0 && errno == EINTR) {
    }
    if (n == 0) *why = "no job came within " + std::to_string(wait_ms / 1000) + " s";
    if (n < 0) *why = std::strerror(errno);
    return n > 0;
  };
  bool ok = ready(listener);
  if (ok) {
    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ok = peer >= 0;
    if (!ok) *why = std::strerror(errno);
    uint8_t buffer[65536];
    ssize_t got = 0;
    while (ok && (ok = ready(peer)) && (got = ::read(peer, buffer, sizeof buffer)) != 0) {
      if (got < 0) {
        ok = errno == EINTR;
        if (!ok) *why = std::strerror(errno);
        continue;
      }
      if (data->size() + static_cast<size_t>(got) > kMaxStream) {
        *why = "the job is larger than the limit of " + std::to_string(kMaxStream >> 20) + " MB";
        ok = false;
        break;
      }
      data->insert(data->end(), buffer, buffer + got);
    }
    if (peer >= 0) ::close(peer);
  }
  ::close(listener);
  ::unlink(text.c_str());
  return ok;
}

std::vector<fs::path> PortJobs(const Options& o) {
  const fs::path folder = spl::SimulatedPrinterDir(win::FromUtf8(o.port));
  std::vector<fs::path> jobs;
  if (!o.job.empty()) {
    jobs.push_back(folder / ("job-" + o.job + ".prn"));
    return jobs;
  }
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().extension() == ".prn") jobs.push_back(entry.path());
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

// What became of a page: its pictures' errors and its line.
struct PageNote {
  std::vector<std::string> errors;
  std::string line;
};

// Writes a finished page's pictures.
PageNote WritePage(const printer::PrintedPage& page, const Options& o, const std::string& base) {
  PageNote note;
  std::string why;
  const fs::path png = o.out / (base + ".png");
  if (!printer::WritePagePng(page, png, o.look, &why))
    note.errors.push_back("simprinter: cannot write " + png.string() + ": " + why);
  if (o.inks) {
    static const char* const kInks[] = {"k", "c", "m", "y"};
    for (size_t i = 0; i < page.planes.size(); ++i) {
      const fs::path ink = o.out / (base + "-" + kInks[i] + ".png");
      if (!printer::WriteInkPng(page, i, ink, o.look, &why))
        note.errors.push_back("simprinter: cannot write " + ink.string() + ": " + why);
    }
  }
  note.line = base + ": " + std::to_string(page.sweeps) + " sweeps" + (page.aborted ? ", aborted" : "") +
              (page.ended ? "" : ", not ended");
  return note;
}

int Print(std::span<const uint8_t> data, const Options& o, const std::string& prefix, int* page_number) {
  if (data.empty()) return std::cerr << "simprinter: the stream is empty: there is nothing to print\n", 1;
  // Each page is drawn once it ends and then let go, so that a job of many
  // pages holds one at a time; what is said comes after the command list.
  printer::PagePrinter printer(o.settings);
  std::vector<PageNote> notes;
  const auto write_pages = [&] {
    for (size_t n = notes.size(); n < printer.run().pages.size(); ++n)
      notes.push_back(WritePage(printer.LendPage(n), o, prefix + "page-" + std::to_string(++*page_number)));
  };
  const printer::StreamResult stream =
      printer::ReadCommandStream(data.data(), data.size(), [&](const printer::StreamItem& item) {
        const bool taken = printer.Take(item);
        write_pages();
        return taken;
      });
  if (!stream.ok()) printer.Fail(stream.message, stream.fault_offset);
  printer.End();
  write_pages();
  const printer::PrintRun run = printer.TakeRun();
  if (!o.quiet)
    for (const std::string& line : run.text) std::cout << line << '\n';
  int status = 0;
  for (const PageNote& note : notes) {
    for (const std::string& error : note.errors) std::cerr << error << '\n';
    if (!note.errors.empty()) status = 2;
    std::cout << note.line << '\n';
  }
  if (!run.ok()) {
    std::cerr << "simprinter: " << run.error << '\n';
    if (status == 0) status = 1;
  }
  return status;
}

// The MLC packets both ways, one a line: who sent it and its bytes in hex.
bool WriteMlcLog(const std::vector<printer::MlcLogEntry>& log, const fs::path& path) {
  std::ofstream out(path);
  for (const auto& e : log) {
    out << (e.from_host ? "host   " : "printer");
    char hex[4];
    for (uint8_t b : e.bytes) {
      std::snprintf(hex, sizeof hex, " %02X", b);
      out << hex;
    }
    out << '\n';
  }
  return static_cast<bool>(out.flush());
}

// Serves the port from this process until the jobs ended or the time passed.
int ServePort(const Options& o) {
  const std::string key = par::DeviceKey(win::FromUtf8("\\\\.\\" + o.lpt));
  if (key.empty() || key.rfind("LPT", 0) != 0) {
    std::cerr << "simprinter: --lpt " << o.lpt << ": not a parallel port (LPT1, LPT2 or LPT3)\n";
    return 2;
  }
  // The printer serves while the program that started it runs: a shell
  // interrupted (Ctrl-C) or killed, which leaves it behind (a script's
  // background programs ignore Ctrl-C), waits for no page of it. Taken
  // before the port is served, so that a starter that waits until it is
  // served is known. One whose starter had already gone (a detached start)
  // serves on.
  const pid_t starter = ::getppid();
  printer::PortPrinter::Options options;
  for (const std::string& text : o.faults) {
    printer::PlannedFault planned;
    if (const std::string why = printer::ReadPlannedFault(text, &planned); !why.empty()) {
      std::cerr << "simprinter: --fault: " << why << '\n';
      return 2;
    }
    options.live.planned.push_back(planned);
  }
  for (const std::string& text : o.each_job_faults) {
    printer::PlannedFault planned;
    if (const std::string why = printer::ReadPlannedFault(text, &planned); !why.empty()) {
      std::cerr << "simprinter: --fault-each-job: " << why << '\n';
      return 2;
    }
    options.live.each_job.push_back(planned);
  }
  // Served only once the printer is plugged in: a host that opens the port
  // at once waits for it rather than writing into nothing.
  if (!win::RequireSafeRoot("simprinter")) return 2;
  par::Device device(key, false);
  if (!device.valid()) {
    std::cerr << "simprinter: cannot serve " << key << " at " << par::DeviceSocketPath(key) << '\n';
    return 2;
  }
  // No folder for the live printer: it takes, counts and logs each page
  // but draws none.
  options.live.out = o.no_pictures ? fs::path() : o.out;
  options.live.print = o.settings;
  options.live.look = o.look;
  options.model = o.model;
  // The control file is watched before any host is served, so that no
  // write to it goes unread, whenever it comes.
  std::optional<printer::ControlFile> control;
  if (!o.control.empty()) {
    control.emplace(o.control);
    if (!control->error().empty()) {
      std::cerr << "simprinter: --control " << control->error() << '\n';
      return 2;
    }
    // A clear already there (written ahead, or left from an earlier run)
    // takes the first fault away as it comes: a person who asked for one
    // learns now why it will not hold the job.
    if (control->clear_at_start() && (!options.live.planned.empty() || !options.live.each_job.empty()))
      std::cerr << "simprinter: --control " << o.control
                << " is there already and names no fault: as a write made before the printer started, it clears "
                   "the first fault when it comes; remove the file before the printer starts for a fault that holds "
                   "the job until the file is written\n";
  }
  printer::PortPrinter printer(device, options);
  bool starter_ended = false;
  // The time-out runs only while no host has the port open: a job in
  // progress, however long it takes or is held, is never cut off.
  const auto idle = std::chrono::seconds(o.timeout_seconds);
  auto end = std::chrono::steady_clock::now() + idle;
  while (printer.jobs_ended() < static_cast<uint32_t>(o.jobs) && std::chrono::steady_clock::now() < end) {
    if (::getppid() != starter) {
      starter_ended = true;
      break;
    }
    if (device.open_handles() > 0) end = std::chrono::steady_clock::now() + idle;
    if (control) {
      std::string problem;
      const std::optional<printer::Faults> faults = control->Poll(printer.faults(), 20, &problem);
      if (!problem.empty()) std::cerr << "simprinter: " << problem << '\n';
      if (faults) printer.SetFaults(*faults);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  // A job cut off by the time-out may still have pictures on the way.
  printer.WaitForPictures();
  if (!o.quiet)
    for (const std::string& line : printer.log()) std::cout << line << '\n';
  const std::vector<std::string> unwritten = printer.picture_errors();
  for (const std::string& line : unwritten) std::cerr << "simprinter: " << line << '\n';
  const fs::path log = o.out / "mlc.log";
  if (!WriteMlcLog(printer.mlc_log(), log)) {
    std::cerr << "simprinter: cannot write " << log.string() << '\n';
    return 2;
  }
  if (printer.jobs_ended() < static_cast<uint32_t>(o.jobs)) {
    std::cerr << "simprinter: " << key << ": " << printer.jobs_ended() << " of " << o.jobs << " jobs ended; "
              << (starter_ended ? "the program that started the printer (process " + std::to_string(starter) +
                                      ") ended, and the printer with it"
                                : "no host opened the port for " + std::to_string(o.timeout_seconds) + " s")
              << '\n';
    return unwritten.empty() ? 1 : 2;
  }
  return unwritten.empty() ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  CLI::App app{"The simulated printer: prints a command stream from a file, standard input (-),\n"
               "a pipe port of the spooler or the jobs kept for a port, lists its commands\n"
               "and writes each printed page as page-N.png.",
               "simprinter"};
  app.add_option("FILE", o.file, "the command stream; - or nothing for standard input");
  app.add_option("-o", o.out, "folder for the pages (default: .)");
  app.add_flag("--inks", o.inks, "also page-N-k.png, -c, -m and -y: each ink alone, drawn as in the page, in grey");
  // The stream places each page on the sheet; these cut its margins off.
  app.add_option("--left", o.settings.left_margin,
                 "cut this many dots of 600 dpi off the page's left (the stream's positions count from the\n"
                 "sheet's edges, so without it the page stands as the host laid it out on the sheet)")
      ->check(CLI::Range(0, 100000));
  app.add_option("--top", o.settings.top_margin, "cut this many rows of 600 dpi off the page's top")
      ->check(CLI::Range(0, 100000));
  app.add_option("--drops", o.drops,
                 "how dots of one, two and three drops of an ink look in page-N.png: INK=C:D,C:D,C:D with INK\n"
                 "k, c, m, y or cmy, C the share of the dot covered and D the darkness, 0 to 1 (default\n"
                 "k=1:1,1:1,1:1 and cmy=0.5:0.9,0.8:0.95,1:1); again for more inks")
      // One value each time: a FILE after it is the stream, not another look.
      ->allow_extra_args(false);
  app.add_flag("-q", o.quiet, "do not list the commands");
  auto* pipe = app.add_option("--pipe", o.pipe, "wait on the spooler's pipe port \\\\.\\pipe\\NAME for one job");
  auto* port = app.add_option("--port", o.port, "the jobs the spooler kept for the printer on PORT");
  app.add_option("--job", o.job, "with --port: only the job with this number")->needs(port)->check(CLI::Number);
  app.add_option("--wait", o.wait_seconds, "with --pipe: seconds to wait for the job (default 60)")
      ->needs(pipe)
      ->check(CLI::Range(1, 86400));
  auto* lpt = app.add_option("--lpt", o.lpt,
                             "serve the parallel port PORT (LPT1..LPT3) as the printer behind it, while the program\n"
                             "that started it (a shell) runs");
  app.add_option("--model", o.model, "with --lpt: the model in the device ID")->needs(lpt);
  app.add_option("--fault", o.faults,
                 "with --lpt: the printer meets fault KIND as it goes to take page PAGE (KIND@PAGE), and holds\n"
                 "the job until the fault is cleared through --control; KIND is paper-out, jam, cover-open,\n"
                 "black-ink-low, colour-ink-low, black-cartridge-fault, colour-cartridge-fault,\n"
                 "cartridge-missing, wrong-cartridge, busy or offline; again for more faults")
      ->allow_extra_args(false)
      ->needs(lpt);
  app.add_option("--fault-each-job", o.each_job_faults,
                 "with --lpt: as --fault, once in every job: the printer meets fault KIND as it goes to take\n"
                 "page PAGE of each job (KIND@PAGE); again for more faults")
      ->allow_extra_args(false)
      ->needs(lpt);
  app.add_option("--control", o.control,
                 "with --lpt: a file holding the printer's faults (KIND names, empty or \"ready\" for none),\n"
                 "read at each write: write an empty file to load paper (written before the fault comes,\n"
                 "even before the printer starts, it clears the fault when it comes: a file already there\n"
                 "holding no fault, one left from an earlier run too, clears the first fault, as the printer\n"
                 "says at its start)")
      ->needs(lpt);
  app.add_flag("--no-pictures", o.no_pictures,
               "with --lpt: take, count and log each page but write no picture of it (mlc.log is written)")
      ->needs(lpt);
  app.add_option("--jobs", o.jobs, "with --lpt: end after N jobs (default 1)")->needs(lpt)->check(CLI::Range(1, 100000));
  app.add_option("--timeout", o.timeout_seconds,
                 "with --lpt: end after S seconds in which no host had the port open (default 600)")
      ->needs(lpt)
      ->check(CLI::Range(1, 86400));
  app.footer("Exit codes: 0 when every page printed, 1 when the stream is empty or holds an error (listed with\n"
             "the frame) or, with --lpt, not every job ended in time or before its starter ended, 2 when the\n"
             "stream cannot be read, no job is kept for the port, a page cannot be written or the command line\n"
             "is not understood.");
  pipe->excludes(port);
  lpt->excludes(pipe);
  lpt->excludes(port);
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  for (const std::string& drops : o.drops) {
    if (const std::string why = printer::ReadDropLooks(drops, &o.look.drops); !why.empty()) {
      std::cerr << "simprinter: --drops: " << why << '\n';
      return 2;
    }
  }
  if (!o.file.empty() && (!o.pipe.empty() || !o.port.empty() || !o.lpt.empty())) {
    std::cerr << "simprinter: give a FILE, --pipe, --port or --lpt, not more than one\n";
    return 2;
  }

  std::error_code ec;
  fs::create_directories(o.out, ec);
  if (std::error_code is; !fs::is_directory(o.out, is)) {
    if (!ec) ec = is;
    std::cerr << "simprinter: cannot make the folder " << o.out.string() << (ec ? ": " + ec.message() : "") << '\n';
    return 2;
  }
  if (!o.lpt.empty()) return ServePort(o);
  int pages = 0;
  if (!o.pipe.empty()) {
    std::vector<uint8_t> data;
    std::string why;
    if (!ReadPipe(o.pipe, o.wait_seconds * 1000, &data, &why)) {
      std::cerr << "simprinter: cannot read the pipe " << o.pipe << ": " << why << '\n';
      return 2;
    }
    return Print(data, o, "", &pages);
  }
  std::string data;
  if (!o.port.empty()) {
    int status = 0;
    const std::vector<fs::path> jobs = PortJobs(o);
    if (jobs.empty()) return std::cerr << "simprinter: no jobs on port " << o.port << '\n', 2;
    for (const fs::path& job : jobs) {
      if (!ReadFileStream(job, &data)) return 2;
      std::cout << job.filename().string() << '\n';
      int page = 0;
      status = std::max(status, Print(Bytes(data), o, job.stem().string() + "-", &page));
    }
    return status;
  }
  if (o.file.empty() || o.file == "-") {
    std::string why;
    if (!ReadAll(STDIN_FILENO, &data, &why)) {
      std::cerr << "simprinter: cannot read standard input: " << why << '\n';
      return 2;
    }
  } else if (!ReadFileStream(o.file, &data)) {
    return 2;
  }
  return Print(Bytes(data), o, "", &pages);
}
