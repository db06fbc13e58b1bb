// simprinter: the simulated printer on the command line. Reads a command
// stream from a file, standard input, a pipe port of the spooler or the jobs
// kept for a simulated printer on a port; lists its commands and writes
// each printed page as a PNG.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/printer/page_builder.h"
#include "platform/printer/page_png.h"
#include "platform/spooler/port_output.h"
#include "platform/win/text.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUsage =
    "usage: simprinter [options] [FILE | -]\n"
    "       simprinter [options] --pipe NAME\n"
    "       simprinter [options] --port PORT [--job ID]\n"
    "  -o DIR      folder for the pages (default: .): page-N.png\n"
    "  --inks      also page-N-k.png, -c, -m and -y, one per ink\n"
    "  --left N    left margin, dots of 600 dpi (not in the stream)\n"
    "  --top N     top margin, rows of 600 dpi\n"
    "  -q          do not list the commands\n"
    "  --pipe NAME wait on the spooler's pipe port \\\\.\\pipe\\NAME for one job\n"
    "  --port PORT the jobs the spooler kept for the printer on PORT\n";

struct Options {
  fs::path out = ".";
  bool inks = false;
  bool quiet = false;
  printer::PrintSettings settings;
  std::string file;
  std::string pipe;
  std::string port;
  std::string job;
};

bool ReadAll(std::istream& in, std::vector<uint8_t>* data) {
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// One connection on the pipe port's socket, read to its end.
bool ReadPipe(const std::string& name, std::vector<uint8_t>* data) {
  const fs::path path = spl::PipePortPath(win::FromUtf8(name));
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return false;
  ::unlink(text.c_str());
  bool ok = ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0;
  if (ok) {
    const int peer = ::accept(listener, nullptr, nullptr);
    ok = peer >= 0;
    uint8_t buffer[65536];
    for (ssize_t got; ok && (got = ::read(peer, buffer, sizeof buffer)) != 0;) {
      if (got < 0) {
        ok = errno == EINTR;
        continue;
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

int Print(const std::vector<uint8_t>& data, const Options& o, const std::string& prefix, int* page_number) {
  const printer::PrintRun run = printer::PrintStream(data.data(), data.size(), o.settings);
  if (!o.quiet)
    for (const std::string& line : run.text) std::cout << line << '\n';
  int status = 0;
  for (const printer::PrintedPage& page : run.pages) {
    const std::string base = prefix + "page-" + std::to_string(++*page_number);
    if (!printer::WritePagePng(page, o.out / (base + ".png"))) {
      std::cerr << "simprinter: cannot write " << (o.out / (base + ".png")).string() << '\n';
      status = 2;
    }
    if (o.inks) {
      static const char* const kInks[] = {"k", "c", "m", "y"};
      for (size_t i = 0; i < page.planes.size(); ++i)
        if (!printer::WriteInkPng(page.planes[i], o.out / (base + "-" + kInks[i] + ".png"))) status = 2;
    }
    std::cout << base << ": " << page.sweeps << " sweeps" << (page.aborted ? ", aborted" : "")
              << (page.ended ? "" : ", not ended") << '\n';
  }
  if (!run.ok()) {
    std::cerr << "simprinter: " << run.error << '\n';
    if (status == 0) status = 1;
  }
  return status;
}

bool ParseInt(const char* text, int32_t* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 100000) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool has_value = i + 1 < argc;
    if (a == "-o" && has_value) {
      o.out = argv[++i];
    } else if (a == "--inks") {
      o.inks = true;
    } else if (a == "-q") {
      o.quiet = true;
    } else if (a == "--left" && has_value) {
      if (!ParseInt(argv[++i], &o.settings.left_margin)) return std::cerr << kUsage, 2;
    } else if (a == "--top" && has_value) {
      if (!ParseInt(argv[++i], &o.settings.top_margin)) return std::cerr << kUsage, 2;
    } else if (a == "--pipe" && has_value) {
      o.pipe = argv[++i];
    } else if (a == "--port" && has_value) {
      o.port = argv[++i];
    } else if (a == "--job" && has_value) {
      o.job = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (o.file.empty() && (a == "-" || a[0] != '-')) {
      o.file = a;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  std::error_code ec;
  fs::create_directories(o.out, ec);
  int pages = 0;
  std::vector<uint8_t> data;
  if (!o.pipe.empty()) {
    if (!ReadPipe(o.pipe, &data)) return std::cerr << "simprinter: cannot read the pipe " << o.pipe << '\n', 2;
    return Print(data, o, "", &pages);
  }
  if (!o.port.empty()) {
    int status = 0;
    const std::vector<fs::path> jobs = PortJobs(o);
    if (jobs.empty()) return std::cerr << "simprinter: no jobs on port " << o.port << '\n', 2;
    for (const fs::path& job : jobs) {
      std::ifstream in(job, std::ios::binary);
      if (!in || !ReadAll(in, &data)) return std::cerr << "simprinter: cannot read " << job.string() << '\n', 2;
      std::cout << job.filename().string() << '\n';
      int page = 0;
      status = std::max(status, Print(data, o, job.stem().string() + "-", &page));
    }
    return status;
  }
  if (o.file.empty() || o.file == "-") {
    if (!ReadAll(std::cin, &data)) return std::cerr << "simprinter: cannot read standard input\n", 2;
  } else {
    std::ifstream in(o.file, std::ios::binary);
    if (!in || !ReadAll(in, &data)) return std::cerr << "simprinter: cannot read " << o.file << '\n', 2;
  }
  return Print(data, o, "", &pages);
}
