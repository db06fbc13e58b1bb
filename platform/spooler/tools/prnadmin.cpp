// prnadmin: adds, lists and removes the printers of a runtime root.
//
//   prnadmin [--root DIR] add PRINTER PORT DRIVER [VALUE=TEXT ...]
//   prnadmin [--root DIR] list
//   prnadmin [--root DIR] remove PRINTER
//   prnadmin [--root DIR] jobs [PRINTER]
//   prnadmin [--root DIR] play PRINTER FILE
//   prnadmin blocks FILE OUT
//
// VALUE=TEXT sets a printer data value of type REG_SZ; "Printer Model Name"
// is DRIVER unless given. add also lists DRIVER among the installed drivers
// of the system's kernel module, where the status monitor and the print
// assistant look for the installed models. Without --root the
// root is BREVANT_ROOT's (or the default). list writes one printer a line:
// name, port and driver separated by tabs. jobs writes one job a line: id,
// printer, document, user, status bits (hexadecimal) and status text,
// separated by tabs. play prints a kept job file of the kernel module's
// packet stream again on the printer through its user-mode driver and
// writes the new job's id. blocks writes the plain block stream of a kept
// job file (its blocks one after another, without the file's records and
// page marks) to OUT.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler/job_calls.h"
#include "platform/spooler/job_file.h"
#include "platform/spooler/job_info.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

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

int Add(const std::string& name, const std::string& port, const std::string& driver,
        const std::vector<std::string>& values) {
  spl::PrinterRecord p;
  p.name = win::FromUtf8(name);
  p.port = win::FromUtf8(port);
  p.driver = win::FromUtf8(driver);
  for (const std::string& v : values) {
    const size_t eq = v.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "prnadmin: \"%s\" is not VALUE=TEXT\n", v.c_str());
      return 2;
    }
    p.values.push_back({win::FromUtf8(v.substr(0, eq)), spl::REG_SZ, TextData(win::FromUtf8(v.substr(eq + 1)))});
  }
  if (p.driver.find(u'\\') != std::u16string::npos) {
    std::fprintf(stderr, "prnadmin: the driver \"%s\" holds a backslash\n", driver.c_str());
    return 2;
  }
  if (!p.FindValue(u"Printer Model Name")) p.values.push_back({u"Printer Model Name", spl::REG_SZ, TextData(p.driver)});
  if (uint32_t e = spl::AddPrinter(p)) return Fail(e);
  const std::u16string key =
      u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2\\" + p.driver;
  if (!win::Ok(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE", key, u"Driver", win::RegValue::Text(u"KGRAPH.DLL")))) {
    std::fprintf(stderr, "prnadmin: the driver \"%s\" cannot be entered in the registry below %s\n", driver.c_str(),
                 win::RuntimeRoot().c_str());
    return 1;
  }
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
    std::printf("%u\t%s\t%s\t%s\t%x\t%s\n", j.JobId, Utf8(j.pPrinterName).c_str(), Utf8(j.pDocument).c_str(),
                Utf8(j.pUserName).c_str(), j.Status, Utf8(j.pStatus).c_str());
  }
  spl::ClosePrinter(h);
  return ok;
}

int Jobs(const std::string& printer) {
  std::vector<spl::PrinterRecord> printers;
  if (printer.empty()) {
    if (uint32_t e = spl::ListPrinters(&printers)) return Fail(e);
  } else {
    printers.push_back({win::FromUtf8(printer), {}, {}, {}, {}});
  }
  for (const auto& p : printers)
    if (!PrintJobs(p.name)) {
      std::fprintf(stderr, "prnadmin: the jobs of \"%s\" cannot be read (error %u)\n", win::ToUtf8(p.name).c_str(),
                   spl::GetLastError());
      return 1;
    }
  return 0;
}

int Play(const std::string& printer, const std::string& file) {
  spl::HANDLE h = nullptr;
  if (!spl::OpenPrinterW(win::FromUtf8(printer).c_str(), &h, nullptr)) return Fail(spl::GetLastError());
  std::string damage;
  const std::u16string document = win::FromUtf8(std::filesystem::path(file).filename().string());
  const uint32_t id = spl::PlayJobFile(h, file, document.c_str(), &damage);
  const uint32_t error = spl::GetLastError();
  spl::ClosePrinter(h);
  if (id != 0) {
    std::printf("%u\n", id);
    return 0;
  }
  if (!damage.empty())
    std::fprintf(stderr, "prnadmin: %s: the job file is damaged: %s\n", file.c_str(), damage.c_str());
  else if (error == spl::ERROR_UNKNOWN_PRINTER_DRIVER)
    std::fprintf(stderr, "prnadmin: %s: the printer \"%s\" has no user-mode driver that can be loaded\n",
                 file.c_str(), printer.c_str());
  else
    std::fprintf(stderr, "prnadmin: %s: the job could not be printed (error %u)\n", file.c_str(), error);
  return 1;
}

// The blocks of a kept job file, one after another, into `out`; nothing is
// written from a damaged file.
int Blocks(const std::string& file, const std::string& out) {
  spl::JobFileReader reader{std::filesystem::path(file)};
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
  if (const win::Status st = win::WriteFileAtomic(out, stream); !win::Ok(st)) {
    const char* why = st == win::Status::Refused ? "its folder could be changed by others" : "the file system refused";
    std::fprintf(stderr, "prnadmin: %s: cannot be written: %s\n", out.c_str(), why);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Adds, lists and removes the printers of a runtime root.", "prnadmin"};
  std::string root, name, port, driver;
  std::vector<std::string> values;
  app.add_option("--root", root, "the runtime root (default: BREVANT_ROOT's)");
  app.require_subcommand(1);
  CLI::App* add = app.add_subcommand("add", "adds a printer");
  add->add_option("PRINTER", name, "the printer's name")->required();
  add->add_option("PORT", port, "its port")->required();
  add->add_option("DRIVER", driver, "its driver")->required();
  add->add_option("VALUE=TEXT", values, "printer data values of type REG_SZ");
  CLI::App* list = app.add_subcommand("list", "lists the printers: name, port and driver, tab-separated");
  CLI::App* remove = app.add_subcommand("remove", "removes a printer");
  remove->add_option("PRINTER", name, "the printer's name")->required();
  CLI::App* jobs = app.add_subcommand("jobs", "lists the jobs: id, printer, document, user, status, status text");
  jobs->add_option("PRINTER", name, "only this printer's jobs");
  CLI::App* play = app.add_subcommand("play", "prints a kept job file of the packet stream again");
  std::string file;
  play->add_option("PRINTER", name, "the printer")->required();
  play->add_option("FILE", file, "the job file")->required()->check(CLI::ExistingFile);
  CLI::App* blocks = app.add_subcommand("blocks", "writes the plain block stream of a kept job file");
  std::string out;
  blocks->add_option("FILE", file, "the job file")->required()->check(CLI::ExistingFile);
  blocks->add_option("OUT", out, "the block stream to write")->required();
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  if (blocks->parsed()) return Blocks(file, out);
  if (!root.empty()) ::setenv("BREVANT_ROOT", root.c_str(), 1);
  if (!win::RequireSafeRoot("prnadmin")) return 1;
  if (add->parsed()) return Add(name, port, driver, values);
  if (list->parsed()) return List();
  if (jobs->parsed()) return Jobs(name);
  if (play->parsed()) return Play(name, file);
  if (uint32_t e = spl::RemovePrinter(win::FromUtf8(name))) return Fail(e);
  return 0;
}
