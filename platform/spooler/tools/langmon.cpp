// langmon: the spooler's language monitor as far as the port stack sees it.
// It loads PORTLINK.DLL and IOPATHS.DLL by name, opens the path to the
// printer on a port with StartupPath, writes a job through the path's Write
// entry, asks the printer's status (query 392, item 0x10000000), reads the
// 393 reply through Read, prints what it did, and closes the path. On a
// channel path the job goes on a stream channel to the print socket and the
// status on a second path, a packet channel to the status socket; on the
// plain port both share the port. It takes the port's turn first, as every
// writer of a port does, and holds it until it is done: a job printing on
// the port ends before this one begins, and one sent meanwhile waits for as
// long as this one moves on (bytes taken, or a printer that holds the job
// for a fault a person clears). A printer that is still starting is waited
// for a while.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/iopaths/iopaths_exports.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/port_writer.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/tools/langmon_hold.h"
#include "platform/win/clock.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/last_error.h"
#include "platform/win/module.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace {

using StartupFn = decltype(&StartupPath);
using InitRegistryFn = int32_t (*)(const char16_t*);

// The status query: a command frame holding packet 392 for item 0x10000000.
const std::vector<uint8_t> kStatusQuery = {'$', 1,    0, 20, 0x01, 0x88, 0,    20, 5, 0, 0, 1,
                                           0,   0,    0, 0,  0x01, 0x04, 0,    0,  0x10, 0, 0, 0};
// Freed as the monitor ends, so that the library sees its detach.
struct LoadedModule {
  win::Module* m = nullptr;
  ~LoadedModule() { win::Module::Free(m); }
};

// A job is a printer command stream: tens of megabytes at the most.
constexpr size_t kMaxJob = size_t{1} << 30;

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Why a module would not load; a module that is there but fails its
// start-up mostly meets a root it cannot write its shared state in.
std::string LoadFailure(win::Status st) {
  if (st == win::Status::NotFound) return "it is not there";
  if (std::string why; st == win::Status::Refused && !win::Ok(win::EnsureRuntimeRoot(&why)))
    return "the runtime root is refused: " + why;
  if (st == win::Status::Refused) return "the runtime root is not safe to load code from";
  const std::string place = win::RootWriteProblem();
  return place.empty() ? "it is no module that loads here, or its start-up failed"
                       : "its start-up failed: " + place;
}

// Whether a printer serves `port` within `seconds`, counted as a wait on
// another party; says so when it has to wait, and when none came.
bool WaitForPrinter(const std::string& port, int seconds) {
  const std::u16string name = win::FromUtf8(port);
  if (spl::PortWriter::Serves(name)) return true;
  std::cerr << "langmon: no printer serves " << port << " yet: waiting up to " << seconds << " s for one\n";
  win::WaitBound bound(static_cast<uint32_t>(seconds) * 1000);
  while (!spl::PortWriter::Serves(name)) {
    if (bound.Passed()) {
      std::cerr << "langmon: no printer serves " << port << " of the runtime root " << win::RuntimeRoot().string()
                << ": none came within " << seconds << " s (--timeout)\n";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Why a write of the job failed, from the path's last error.
std::string WriteFailure(const std::string& port, bool channel, int32_t error) {
  // The channel path gives up on its own limit and keeps no error.
  if (channel)
    return "the printer on " + port + " took nothing more of the job on its channel within 15 s, or the link failed";
  // The plain path also gives up on a piece the printer takes for longer
  // than its limit, with no error.
  if (error == 0) return "the printer on " + port + " took a piece of the job for longer than the plain path's 60 s";
  if (static_cast<uint32_t>(error) != win::kErrorPrinterTimeout)
    return "the printer on " + port + " went away, or its port failed (error " + std::to_string(error) + ")";
  // Asked while the job's own handle is still open: the printer still holds
  // the job it was told why it holds.
  const std::u16string held = spl::PrinterHoldsFor(win::FromUtf8(port));
  return "the printer on " + port +
         (held.empty() ? std::string(" took nothing of the job")
                       : " held the job (" + win::ToUtf8(held) + ") and took nothing of it") +
         " for " + spl::PortWriteTimeoutText();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("Prints a job through the port stack's path to a printer and reads its status back.", "langmon");
  app.footer("Exit codes: 0 when the job was written and the status read, 1 when no printer serves the port,\n"
             "or the path, the write, the status reply or the job's channel failed, 2 when the job cannot be\n"
             "read, the port stack cannot be loaded from the printer-driver directory or the command line is\n"
             "not understood.");
  std::string port = "LPT1", job;
  int socket = 2, status_socket = 1, timeout_s = 10;
  app.add_option("--port", port, "LPT1, LPT2 or LPT3 (default LPT1)")->check(CLI::IsMember({"LPT1", "LPT2", "LPT3"}));
  app.add_option("--socket", socket, "the printer's socket for the job on the channel path (default 2)")
      ->check(CLI::Range(1, 255));
  app.add_option("--status-socket", status_socket,
                 "the printer's socket for the status on the channel path, a packet channel (default 1)")
      ->check(CLI::Range(1, 255));
  app.add_option("--job", job, "the command stream to print")->required();
  app.add_option("--timeout", timeout_s,
                 "seconds to wait for a printer to serve the port, and for the status reply (default 10)")
      ->check(CLI::Range(1, 600));
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  std::string why;
  const std::optional<std::string> data = win::ReadInputFile(job, kMaxJob, &why);
  if (!data) return std::cerr << "langmon: cannot read " << job << ": " << why << '\n', 2;
  LoadedModule portlink, iopaths;
  for (auto [name, module] : {std::pair{u"PORTLINK.DLL", &portlink.m}, {u"IOPATHS.DLL", &iopaths.m}})
    if (const win::Status st = win::Module::Load(name, module); st != win::Status::Ok) {
      // A fresh root has neither a printer nor the port stack its first
      // add brings: what the person needs first is that add.
      if (const std::string none = spl::NoPrinterProblem(); st == win::Status::NotFound && !none.empty())
        return std::cerr << "langmon: cannot load " << win::ToUtf8(name) << ": " << none << '\n', 2;
      return std::cerr << "langmon: cannot load " << win::ToUtf8(name) << " from the printer-driver directory "
                       << win::DriversDir().string() << ": " << LoadFailure(st) << '\n',
             2;
    }
  const auto init = reinterpret_cast<InitRegistryFn>(portlink.m->Symbol("VCOMM_InitializeRegistryValues"));
  const auto startup = reinterpret_cast<StartupFn>(iopaths.m->Symbol("StartupPath"));
  if (!init || !startup) return std::cerr << "langmon: an entry is missing\n", 2;
  init(u"System\\CurrentControlSet\\Control\\Print\\Monitors\\CVK4 Language Monitor");
  // A printer started just before (a script's lines run at once) serves
  // its port a moment later: it is waited for as long as a status reply.
  if (!WaitForPrinter(port, timeout_s)) return 1;
  // The port's turn, before the port is opened: the printer reads one
  // writer's job at a time.
  bool told = false;
  uint32_t turn_error = 0;
  why.clear();
  const std::shared_ptr<spl::PortTurn> turn = spl::PortTurn::Wait(
      win::FromUtf8(port), "langmon --job of process " + std::to_string(win::CurrentProcessId()), 0,
      [&] {
        if (!std::exchange(told, true)) std::cerr << "langmon: waiting for " << port << ", which another job holds\n";
        return uint32_t{0};
      },
      &turn_error, &why);
  if (!turn) return std::cerr << "langmon: " << why << '\n', 1;
  const uint8_t port_index = static_cast<uint8_t>(port[3] - '1');
  IoPathPort p{};
  p.channel_type = 1;
  p.psid = static_cast<uint8_t>(socket);
  p.port = port_index;
  IoPathTable t{};
  if (!startup(&p, &t)) return std::cerr << "langmon: no path to the printer on " << port << '\n', 1;
  const bool channel = p.path_kind == 1;
  std::cout << "path " << (channel ? "channel" : "plain") << '\n';
  uint64_t written = 0;
  int status = 0;
  std::optional<langmon::HoldWatch> watch;
  if (!channel) watch.emplace(*turn, win::FromUtf8(port));
  for (size_t at = 0; at < data->size();) {
    const uint16_t n = static_cast<uint16_t>(std::min<size_t>(data->size() - at, 0xFFFF));
    uint32_t count = 0;
    const int32_t ok = t.write(&p, data->data() + at, n, &count);
    written += count;
    at += count;
    if (count > 0) turn->Progress();
    if (!ok) {
      std::cerr << "langmon: " << WriteFailure(port, channel, t.get_last_error(&p)) << ": the write stopped after "
                << written << " bytes; the job is not printed whole\n";
      status = 1;
      break;
    }
  }
  watch.reset();
  std::cout << "written " << written << '\n';
  // The job's channel stands while a read of nothing succeeds; one the
  // printer dropped (a link reset) fails it. The read also has the port
  // owner poll at once.
  auto job_channel_stands = [&] {
    uint8_t none = 0;
    uint32_t got = 0;
    return !channel || t.read(&p, &none, 0, &got) != 0;
  };
  // The status path: on a channel path a packet channel of its own.
  IoPathPort q{};
  IoPathTable qt{};
  IoPathPort* sp = &p;
  IoPathTable* st = &t;
  if (status == 0 && channel) {
    q.channel_type = 2;
    q.psid = static_cast<uint8_t>(status_socket);
    q.port = port_index;
    if (startup(&q, &qt) && q.path_kind == 1) {
      sp = &q;
      st = &qt;
    } else {
      // A plain path now would write into the link: not used.
      if (qt.close) qt.close(&q);
      std::cerr << "langmon: no status channel to socket " << status_socket << " on " << port << '\n';
      status = 1;
    }
  }
  uint32_t count = 0;
  std::vector<uint8_t> reply;
  if (status == 0 && st->write(sp, kStatusQuery.data(), static_cast<uint16_t>(kStatusQuery.size()), &count)) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (reply.size() < 36 && std::chrono::steady_clock::now() < end) {
      uint8_t buffer[1024];
      uint32_t got = 0;
      // A packet channel without a message answers a failed read too, so
      // only the job's channel tells that the link went down.
      const bool read = st->read(sp, buffer, static_cast<uint32_t>(sp == &q ? sizeof buffer : 36 - reply.size()), &got);
      if (read && got) {
        reply.insert(reply.end(), buffer, buffer + got);
        continue;
      }
      if ((!read && sp == &p) || !job_channel_stands()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (sp == &q) qt.close(&q);
  if (reply.size() >= 36) {
    char line[64];
    std::snprintf(line, sizeof line, "status 0x%08X 0x%08X 0x%08X", Be32(&reply[24]), Be32(&reply[28]),
                  Be32(&reply[32]));
    std::cout << line << '\n';
  } else if (status == 0) {
    std::cerr << "langmon: no status reply from " << port << " (the link failed or " << timeout_s << " s passed)\n";
    status = 1;
  }
  if (status == 0 && !job_channel_stands()) {
    std::cerr << "langmon: the printer dropped the job's channel on " << port << "; the job is not printed\n";
    status = 1;
  }
  t.close(&p);
  return status;
}
