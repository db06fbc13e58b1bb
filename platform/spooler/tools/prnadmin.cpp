// prnadmin: adds, lists and removes the printers of a runtime root.
//
//   prnadmin [--root DIR] add PRINTER PORT DRIVER [VALUE=TEXT ...]
//   prnadmin [--root DIR] list
//   prnadmin [--root DIR] remove PRINTER
//   prnadmin [--root DIR] jobs [PRINTER]
//   prnadmin [--root DIR] play PRINTER FILE
//   prnadmin [--root DIR] cancel PRINTER JOB
//   prnadmin blocks FILE OUT
//   prnadmin [--root DIR] properties PRINTER [--quality Q] [--orientation O]
//            [--media TEXT] [--copies N] [--collate on|off] [--png FILE]
//
// add lists DRIVER among the installed drivers of the system's kernel
// module, where the status monitor and the print assistant look for the
// installed models, with DRVSHIM.DLL (or --module) as the module that gets
// the printers' events, then adds the printer: the spooler sends that
// module the installation event, which writes the printer's data values.
// A printer of a model the module does not know (it answers no papers) is
// removed again, and the add ends with 2; so does a name the printer could
// not be printed on or watched under, and a port that would not be served
// as its kind (prnadmin_names.cpp: FILE:, which asks a person for a file
// name at every job, device paths but a pipe, LPT names but LPT1 to LPT3,
// CON, NUL, ...). VALUE=TEXT then sets a printer data value of type REG_SZ. Without --root the
// root is BREVANT_ROOT's (or the default). list writes one printer a line:
// name, port and driver separated by tabs. jobs writes one job a line: id,
// printer, document, user, status bits (hexadecimal) and status text (or,
// for a job without one, its status bits in words, and for a job the
// printer holds, what the printer says), separated by tabs; the job of a
// printer removed while it printed stays listed until it ends. remove says
// what becomes of the jobs in the printer's queue.
// play prints a kept job file of the kernel module's packet stream again on the printer through its user-mode driver and
// says where the new job went ("job <id> printed on ...", or where it is kept when no printer served its
// port, with 0 too: the job is whole, waiting for a printer); a job that does not print whole ends it with 1
// and says why (SIGINT or SIGTERM delete the job first: 128 + the signal).
// cancel cancels a job as a person does in the queue. blocks writes the plain block stream of a kept
// job file (its blocks one after another, without the file's records and
// page marks) to OUT. properties sets the printer's document defaults on its
// driver's document sheet, as the printer folder's Properties does, and
// keeps them as the printer's default device mode (document_defaults.cpp).
// add fills a fresh root's printer-driver directory from the build's
// drivers folder (driver_directory.cpp).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/spooler/default_printer.h"
#include "platform/spooler/driver_ui.h"
#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_end_text.h"
#include "platform/spooler/job_file.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/port_output.h"
#include "platform/spooler/port_turn.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_drivers.h"
#include "platform/spooler/printer_table.h"
#include "platform/spooler/tools/prnadmin_commands.h"
#include "platform/spooler/tools/prnadmin_jobs.h"
#include "platform/spooler/tools/prnadmin_names.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/module.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace {

const char* Describe(uint32_t e) {
  switch (e) {
    case spl::ERROR_INVALID_PRINTER_NAME:
      return "no such printer, or not a valid printer name";
    case spl::ERROR_PRINTER_ALREADY_EXISTS:
      return "the printer already exists";
    case spl::ERROR_INVALID_PARAMETER:
      return "invalid port, driver or value";
    case spl::ERROR_INVALID_DATA:
      return "the printer table cannot be read";
    case spl::ERROR_UNKNOWN_PRINTER_DRIVER:
      return "the printer's driver module cannot be loaded from the printer-driver directory";
    case spl::ERROR_GEN_FAILURE:
      return "the printer's driver refused the printer";
    default:
      return "the printer table cannot be written";
  }
}

int Fail(uint32_t e) {
  std::fprintf(stderr, "prnadmin: %s (error %u)\n", Describe(e), e);
  return 1;
}

std::vector<uint8_t> TextData(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Whether the printer's driver module knows the printer's model, asked as
// an application's DeviceCapabilitiesW asks it: how many papers it has
// (0xFFFFFFFF for none). A module without that entry is not asked.
bool DriverKnowsModel(const std::string& module, spl::HANDLE printer, const std::u16string& name) {
  // The driver's own type of the entry: a call through another is undefined.
  using DeviceCapabilitiesFn = uint32_t (*)(spl::HANDLE, const char16_t*, uint16_t, void*, DEVMODEW*);
  win::Module* m = nullptr;
  if (!win::Ok(win::Module::Load(win::FromUtf8(module), &m))) return false;
  const auto ask = reinterpret_cast<DeviceCapabilitiesFn>(m->Symbol("DrvDeviceCapabilities"));
  const bool known = !ask || ask(printer, name.c_str(), spl::DC_PAPERS, nullptr, nullptr) != 0xFFFFFFFFu;
  win::Module::Free(m);
  return known;
}

int Add(const std::string& name, const std::string& port, const std::string& driver, const std::string& module,
        const std::vector<std::string>& values) {
  const std::u16string printer = win::FromUtf8(name), port16 = win::FromUtf8(port), driver16 = win::FromUtf8(driver);
  std::vector<std::pair<std::u16string, std::u16string>> texts;
  for (const std::string& v : values) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "prnadmin: \"%s\" is not VALUE=TEXT\n", v.c_str());
      return 2;
    }
    texts.emplace_back(win::FromUtf8(v.substr(0, eq)), win::FromUtf8(v.substr(eq + 1)));
  }
  if (driver16.find(u'\\') != std::u16string::npos) {
    std::fprintf(stderr, "prnadmin: the driver \"%s\" holds a backslash\n", driver.c_str());
    return 2;
  }
  // A printer is added only under a name it can be printed on and watched
  // under, and on a port that can take its jobs.
  if (const std::string why = prnadmin::RefusedPrinterName(printer); !why.empty()) {
    std::fprintf(stderr, "prnadmin: the printer name \"%s\" %s: nothing was added\n",
                 prnadmin::ShownName(name).c_str(), why.c_str());
    return 2;
  }
  if (const std::string why = prnadmin::RefusedPort(port16); !why.empty()) {
    std::fprintf(stderr, "prnadmin: the port \"%s\" %s: nothing was added\n", prnadmin::ShownName(port).c_str(),
                 why.c_str());
    return 2;
  }
  if (win::Module::Stem(win::FromUtf8(module)).empty()) {
    std::fprintf(stderr, "prnadmin: the driver module \"%s\" is no module name\n", module.c_str());
    return 2;
  }
  if (!prnadmin::PrepareDriverDirectory(module)) return 1;
  const bool new_driver = spl::DriverConfigModule(driver16).empty();
  if (spl::RegisterPrinterDriver(driver16, u"KGRAPH.DLL", win::FromUtf8(module)) != 0) {
    std::fprintf(stderr, "prnadmin: the driver \"%s\" cannot be entered in the registry below %s\n", driver.c_str(),
                 win::RuntimeRoot().c_str());
    return 1;
  }
  // The spooler sends the driver's module the installation event, which
  // writes the printer's data values.
  spl::PRINTER_INFO_2W info{};
  info.pPrinterName = const_cast<char16_t*>(printer.c_str());
  info.pPortName = const_cast<char16_t*>(port16.c_str());
  info.pDriverName = const_cast<char16_t*>(driver16.c_str());
  spl::HANDLE h = spl::AddPrinterW(nullptr, 2, reinterpret_cast<const uint8_t*>(&info));
  if (!h) {
    const uint32_t e = spl::GetLastError();
    // A name the spooler takes that the driver refused: the system keeps
    // printer names to 63 characters.
    if (e == spl::ERROR_INVALID_PRINTER_NAME && printer.size() > 63) {
      std::fprintf(stderr,
                   "prnadmin: the printer's driver refused the name \"%s\": it has %zu characters, and a printer is "
                   "printed under at most 63 (error %u): nothing was added\n",
                   name.c_str(), printer.size(), e);
      return 1;
    }
    if (e == spl::ERROR_INVALID_PRINTER_NAME) {
      std::fprintf(stderr, "prnadmin: the spooler refused the printer name \"%s\" (error %u): nothing was added\n",
                   name.c_str(), e);
      return 1;
    }
    return Fail(e);
  }
  // A printer of a model its driver does not know could never print: it
  // goes, and so does a driver entered for it alone; the default it became
  // (a fresh root's first printer) passes on as on any removal.
  if (!DriverKnowsModel(module, h, printer)) {
    spl::ClosePrinter(h);
    spl::RemovePrinter(printer);
    spl::PassDefaultOnIfGone();
    if (new_driver) win::Registry::DeleteKey(u"HKEY_LOCAL_MACHINE", std::u16string(spl::kDriversKey) + u"\\" + driver16);
    std::fprintf(stderr, "prnadmin: the driver \"%s\" names no printer model that %s knows: nothing was added\n",
                 driver.c_str(), module.c_str());
    return 2;
  }
  uint32_t e = 0;
  for (const auto& [value, text] : texts) {
    const std::vector<uint8_t> data = TextData(text);
    if ((e = spl::SetPrinterDataW(h, value.c_str(), spl::REG_SZ, data.data(), uint32_t(data.size()))) != 0) break;
  }
  spl::ClosePrinter(h);
  if (e) return Fail(e);
  // A network printer's monitor never goes idle by itself: a name taken for
  // one by a slip (LTP1:) would keep programs running that nobody asked for.
  if (prnadmin::NetworkPort(port16))
    std::fprintf(stderr,
                 "prnadmin: the port \"%s\" is taken for a network port, a printer of a print server (no parallel "
                 "port LPT1-LPT3, serial port COMn, file or pipe has this name): a job on it starts %s\n",
                 prnadmin::ShownName(port).c_str(), prnadmin::NetworkPortNote().c_str());
  else if (prnadmin::PrinterConnection(printer))
    std::fprintf(stderr,
                 "prnadmin: the printer \"%s\" is taken for a connection to a printer of another computer, watched "
                 "as a network printer whatever its port: a job on it starts %s\n",
                 prnadmin::ShownName(name).c_str(), prnadmin::NetworkPortNote().c_str());
  return 0;
}

int List() {
  std::vector<spl::PrinterRecord> printers;
  if (uint32_t e = spl::ListPrinters(&printers)) return Fail(e);
  for (const auto& p : printers)
    std::printf("%s\t%s\t%s\n", win::ToUtf8(p.name).c_str(), win::ToUtf8(p.port).c_str(),
                win::ToUtf8(p.driver).c_str());
  return 0;
}

std::string Utf8(const char16_t* s) { return s ? win::ToUtf8(s) : std::string(); }

// The jobs of one printer; false when they cannot be read.
bool PrintJobs(const std::u16string& printer) {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(printer.c_str(), &h, nullptr)) return false;
  uint32_t needed = 0, returned = 0;
  std::vector<spl::JOB_INFO_2W> buffer;
  bool ok = false;
  for (int attempt = 0; attempt < 4 && !ok; ++attempt) {
    auto* bytes = buffer.empty() ? nullptr : reinterpret_cast<uint8_t*>(buffer.data());
    const uint32_t size = static_cast<uint32_t>(buffer.size() * sizeof(spl::JOB_INFO_2W));
    ok = spl::EnumJobsW(h, 0, UINT32_MAX, 2, bytes, size, &needed, &returned);
    if (!ok && spl::GetLastError() != spl::ERROR_INSUFFICIENT_BUFFER) break;
    if (!ok) buffer.resize(needed / sizeof(spl::JOB_INFO_2W) + 1);
  }
  for (uint32_t i = 0; ok && i < returned; ++i) {
    const spl::JOB_INFO_2W& j = buffer[i];
    // A job the status monitor wrote no text for shows its status in words;
    // a printer that holds the job says why, as a print queue shows it.
    std::string text = Utf8(j.pStatus);
    if (text.empty()) text = prnadmin::JobStatusWords(j.Status);
    if (const std::u16string says = spl::PrinterSaysOfJob(j.JobId); !says.empty())
      text += "; the printer holds it: " + win::ToUtf8(says);
    std::printf("%u\t%s\t%s\t%s\t%x\t%s\n", j.JobId, Utf8(j.pPrinterName).c_str(), Utf8(j.pDocument).c_str(),
                Utf8(j.pUserName).c_str(), j.Status, text.c_str());
  }
  spl::ClosePrinter(h);
  return ok;
}

// Whether the printer is no longer in the root's printer table.
bool PrinterRemoved(const std::string& printer);

// The jobs of printers removed while the jobs were in their queue, which
// no printer handle lists: each stays listed until it ends. The number
// listed.
size_t PrintJobsOfRemovedPrinters(const std::string& printer) {
  size_t listed = 0;
  for (const spl::QueuedJob& j : spl::QueuedJobs(win::FromUtf8(printer))) {
    if (!PrinterRemoved(win::ToUtf8(j.printer))) continue;
    std::string text = win::ToUtf8(j.statusText);
    if (text.empty()) text = prnadmin::JobStatusWords(j.status);
    std::printf("%u\t%s\t%s\t%s\t%x\t%s; its printer was removed (prnadmin remove)\n", j.id,
                win::ToUtf8(j.printer).c_str(), win::ToUtf8(j.document).c_str(), win::ToUtf8(j.user).c_str(), j.status,
                text.c_str());
    ++listed;
  }
  return listed;
}

int Jobs(const std::string& printer) {
  std::vector<spl::PrinterRecord> printers;
  if (printer.empty()) {
    if (uint32_t e = spl::ListPrinters(&printers)) return Fail(e);
  } else if (!PrinterRemoved(printer)) {
    printers.push_back({win::FromUtf8(printer), {}, {}, {}, {}});
  }
  for (const auto& p : printers)
    if (!PrintJobs(p.name)) {
      std::fprintf(stderr, "prnadmin: the jobs of \"%s\" cannot be read (error %u)\n", win::ToUtf8(p.name).c_str(),
                   spl::GetLastError());
      return 1;
    }
  if (PrintJobsOfRemovedPrinters(printer) == 0 && !printer.empty() && printers.empty()) {
    std::fprintf(stderr, "prnadmin: the jobs of \"%s\" cannot be read: %s (error %u)\n", printer.c_str(),
                 Describe(spl::ERROR_INVALID_PRINTER_NAME), spl::ERROR_INVALID_PRINTER_NAME);
    return 1;
  }
  return 0;
}

// A job file named on the command line, read whole through the bounded
// reader: a FIFO or device is refused at once, never waited on. nullopt
// after the message.
std::optional<std::string> ReadJobFile(const std::string& file) {
  std::string why;
  std::optional<std::string> bytes = win::ReadInputFile(file, spl::kMaxJobFileBytes, &why);
  if (!bytes) std::fprintf(stderr, "prnadmin: %s: the job file cannot be read: %s\n", file.c_str(), why.c_str());
  return bytes;
}

std::span<const uint8_t> AsBytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Why a job's files could not be written, when the place says it: the
// printer's port file, else the runtime root; ": <path>: <reason>" or empty.
std::string WriteCause(const std::string& printer) {
  spl::PrinterRecord record;
  std::string why;
  if (spl::FindPrinter(win::FromUtf8(printer), &record) == 0)
    if (const std::filesystem::path port = spl::PortDestination(record.port); !port.empty())
      // A file port's folder must be there; a printer's own is made.
      why = win::WriteProblem(port, port.parent_path() == spl::SimulatedPrinterDir(record.port));
  if (why.empty()) why = win::RootWriteProblem();
  return why.empty() ? why : ": " + why;
}

// Why a lock the job needs cannot be taken: which one, its file and the
// reason, as the spooler call that failed said it, else what the port's
// turn files show; ": ..." or empty.
std::string LockCause(const std::string& printer) {
  if (const std::string why = spl::JobLockProblem(); !why.empty()) return ": " + why;
  spl::PrinterRecord record;
  if (spl::FindPrinter(win::FromUtf8(printer), &record) != 0) return {};
  const std::string why = spl::PortTurnProblem(record.port);
  return why.empty() ? why : ": the port's turn: " + why;
}

// Whether the printer is no longer in the root's printer table.
bool PrinterRemoved(const std::string& printer) {
  spl::PrinterRecord record;
  return spl::FindPrinter(win::FromUtf8(printer), &record) == spl::ERROR_INVALID_PRINTER_NAME;
}

int Play(const std::string& printer, const std::string& file) {
  prnadmin::JobInterrupt interrupt;
  const std::optional<std::string> bytes = ReadJobFile(file);
  if (!bytes) return 1;
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(win::FromUtf8(printer).c_str(), &h, nullptr)) return Fail(spl::GetLastError());
  // The printer and the root as the job finds them: a printer removed, or
  // a root moved, while the job is in the queue is told from these.
  spl::PrinterRecord before;
  spl::FindPrinter(win::FromUtf8(printer), &before);
  const uint64_t root_id = win::RuntimeRootId();
  std::string damage;
  const std::u16string document = win::FromUtf8(std::filesystem::path(file).filename().string());
  interrupt.Watch(h);
  const uint32_t id = spl::PlayJobBytes(h, AsBytes(*bytes), file, document.c_str(), &damage);
  const uint32_t error = spl::GetLastError();
  const int signal = interrupt.End();
  spl::ClosePrinter(h);
  // The root's folder itself, not what is in it: a run/ folder removed
  // under the job is another matter, told by the lock it fails on.
  const bool root_moved = root_id != 0 && win::RuntimeRootId() != root_id;
  if (id != 0) {
    std::printf("%s\n", prnadmin::PlayedJobText(printer, id, before, root_moved).c_str());
    return 0;
  }
  if (signal != 0) {
    std::fprintf(stderr, "prnadmin: %s: interrupted by signal %d: the job was deleted\n", file.c_str(), signal);
    return 128 + signal;
  }
  if (!damage.empty())
    std::fprintf(stderr, "prnadmin: %s: the job file is damaged: %s\n", file.c_str(), damage.c_str());
  else if (root_moved)
    // The printer, the port's turn and the job's own files are no longer
    // where the job left them: whatever failed then follows from that.
    std::fprintf(stderr,
                 "prnadmin: %s: the runtime root %s was moved or removed while the job was in its queue (the folder "
                 "there now is not the one the job began in): the job did not print whole (error %u)\n",
                 file.c_str(), win::RuntimeRoot().c_str(), error);
  else if (error == spl::ERROR_UNKNOWN_PRINTER_DRIVER)
    std::fprintf(stderr, "prnadmin: %s: the printer \"%s\" has no user-mode driver that can be loaded\n",
                 file.c_str(), printer.c_str());
  else if (error == spl::ERROR_DISK_FULL)
    std::fprintf(stderr, "prnadmin: %s: the job could not be printed: the disk is full under the runtime root %s\n",
                 file.c_str(), win::RuntimeRoot().c_str());
  else if (error != spl::ERROR_OPERATION_ABORTED && error != spl::ERROR_CANCELLED && PrinterRemoved(printer))
    // What the driver or the port answered follows from the removal: a
    // driver that finds no printer gives the job up.
    std::fprintf(stderr,
                 "prnadmin: %s: the printer \"%s\" was removed (prnadmin remove) while the job was in its queue: the "
                 "job did not print whole (error %u)\n",
                 file.c_str(), printer.c_str(), error);
  else
    std::fprintf(stderr, "prnadmin: %s: %s (error %u)%s\n", file.c_str(), spl::JobEndText(error).c_str(), error,
                 (error == spl::ERROR_LOCK_FAILED ? LockCause(printer) : WriteCause(printer)).c_str());
  return 1;
}

// The blocks of a kept job file, one after another, into `out`; nothing is
// written from a damaged file.
int Blocks(const std::string& file, const std::string& out) {
  const std::optional<std::string> bytes = ReadJobFile(file);
  if (!bytes) return 1;
  spl::JobFileReader reader{AsBytes(*bytes)};
  std::string stream;
  spl::JobFileRecord kind;
  std::span<const uint8_t> data;
  spl::JobFileReader::Next next;
  while ((next = reader.Read(&kind, &data)) == spl::JobFileReader::Next::Record)
    if (kind == spl::JobFileRecord::Block) stream.append(reinterpret_cast<const char*>(data.data()), data.size());
  if (next == spl::JobFileReader::Next::Damaged) {
    std::fprintf(stderr, "prnadmin: %s: the job file is damaged: %s\n", file.c_str(), reader.error().c_str());
    return 1;
  }
  if (std::string why; !win::Ok(win::WriteFileAtomic(out, stream, &why))) {
    std::fprintf(stderr, "prnadmin: %s: cannot be written: %s\n", out.c_str(), why.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Adds, lists and removes the printers of a runtime root.", "prnadmin"};
  std::string root, name, port, driver, module = "DRVSHIM.DLL";
  std::vector<std::string> values;
  app.add_option("--root", root, "the runtime root (default: BREVANT_ROOT's)");
  app.require_subcommand(1);
  app.footer("Exit codes: 0 when the command did what it says (for play, also a job kept whole for its port\n"
             "because no printer served it, which it says), 1 when it failed (the reason is named; for play,\n"
             "a job that did not print whole), 2 when add is given a name, driver or value it cannot take, --root's\n"
             "folder does not exist or the command line is not understood; a play ended by SIGINT or SIGTERM\n"
             "ends with 128 + the signal.");
  CLI::App* add = app.add_subcommand("add", "adds a printer (exit 2 when its driver module does not know the model, or when the printer's name "
                                    "or port cannot be taken, saying why)");
  add->add_option("PRINTER", name, "the printer's name")->required();
  add->add_option("PORT", port, "its port")->required();
  add->add_option("DRIVER", driver, "its driver")->required();
  add->add_option("VALUE=TEXT", values, "printer data values of type REG_SZ");
  add->add_option("--module", module, "the driver's module that sets the printer up (default DRVSHIM.DLL)");
  CLI::App* list = app.add_subcommand("list", "lists the printers: name, port and driver, tab-separated");
  CLI::App* remove = app.add_subcommand(
      "remove", "removes a printer and says what becomes of the jobs in its queue: a job printing prints to its end "
                "(jobs lists it until then), the others will not print");
  remove->add_option("PRINTER", name, "the printer's name")->required();
  CLI::App* jobs = app.add_subcommand(
      "jobs",
      "lists the jobs: id, printer, document, user, status, status text (or the status in words), and for a job the "
      "printer holds \"; the printer holds it: \" and what the printer says (busy, jam, paper-out, ...); a job of a "
      "printer removed while it printed is listed until it ends, with \"; its printer was removed\"");
  jobs->add_option("PRINTER", name, "only this printer's jobs");
  CLI::App* play = app.add_subcommand(
      "play", "prints a kept job file of the packet stream again and says where the job went, or why it did not "
              "print whole (its printer removed, its runtime root moved or removed, ...)");
  std::string file;
  play->add_option("PRINTER", name, "the printer")->required();
  play->add_option("FILE", file, "the job file")->required()->check(CLI::ExistingFile);
  CLI::App* cancel = app.add_subcommand("cancel", "cancels a job of a printer, as a person cancels it in the queue");
  uint32_t job = 0;
  cancel->add_option("PRINTER", name, "the printer")->required();
  cancel->add_option("JOB", job, "the job's id")->required()->check(CLI::Range(1u, UINT32_MAX));
  CLI::App* blocks = app.add_subcommand("blocks", "writes the plain block stream of a kept job file");
  std::string out;
  blocks->add_option("FILE", file, "the job file")->required()->check(CLI::ExistingFile);
  blocks->add_option("OUT", out, "the block stream to write")->required();
  prnadmin::DocumentDefaults defaults;
  CLI::App* properties = prnadmin::AddPropertiesCommand(app, &name, &defaults);
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (blocks->parsed()) return Blocks(file, out);
  if (!root.empty()) {
    // The root is made when missing, but not the folders above it: a
    // mistyped path makes nothing anywhere else.
    std::error_code ec;
    // Absolute, as the root of every program is: the processes a job
    // starts may work in another folder.
    const std::filesystem::path absolute = std::filesystem::absolute(root, ec);
    const std::filesystem::path above = absolute.parent_path();
    if (ec || !std::filesystem::is_directory(above, ec)) {
      std::fprintf(stderr, "prnadmin: --root %s: the folder %s does not exist\n", root.c_str(), above.c_str());
      return 2;
    }
    ::setenv("BREVANT_ROOT", absolute.c_str(), 1);
  }
  if (!win::RequireSafeRoot("prnadmin")) return 1;
  if (add->parsed()) return Add(name, port, driver, module, values);
  if (list->parsed()) return List();
  if (jobs->parsed()) return Jobs(name);
  if (play->parsed()) return Play(name, file);
  if (properties->parsed()) return prnadmin::SetDocumentDefaults(name, defaults);
  if (cancel->parsed()) return prnadmin::CancelJob(name, job);
  // What becomes of the printer's jobs is said: those printing go on, the
  // rest will not print.
  const std::vector<spl::QueuedJob> queued = spl::QueuedJobs(win::FromUtf8(name));
  if (uint32_t e = spl::RemovePrinter(win::FromUtf8(name))) return Fail(e);
  spl::PassDefaultOnIfGone();
  if (!queued.empty()) std::printf("%s\n", prnadmin::RemovedJobsText(name, queued).c_str());
  return 0;
}
