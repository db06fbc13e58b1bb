// prnadmin: adds, lists and removes the printers of a runtime root.
//
//   prnadmin [--root DIR] add PRINTER PORT DRIVER [VALUE=TEXT ...]
//   prnadmin [--root DIR] list
//   prnadmin [--root DIR] remove PRINTER
//
// VALUE=TEXT sets a printer data value of type REG_SZ. Without --root the
// root is BREVANT_ROOT's (or the default). list writes one printer a line:
// name, port and driver separated by tabs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/spooler/printer_table.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace {

int Usage() {
  std::fputs(
      "usage: prnadmin [--root DIR] add PRINTER PORT DRIVER [VALUE=TEXT ...]\n"
      "       prnadmin [--root DIR] list\n"
      "       prnadmin [--root DIR] remove PRINTER\n",
      stderr);
  return 2;
}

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

int Add(const std::vector<std::string>& args) {
  if (args.size() < 4) return Usage();
  spl::PrinterRecord p;
  p.name = win::FromUtf8(args[1]);
  p.port = win::FromUtf8(args[2]);
  p.driver = win::FromUtf8(args[3]);
  for (size_t i = 4; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) return Usage();
    p.values.push_back(
        {win::FromUtf8(args[i].substr(0, eq)), spl::REG_SZ, TextData(win::FromUtf8(args[i].substr(eq + 1)))});
  }
  if (uint32_t e = spl::AddPrinter(p)) return Fail(e);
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

int Remove(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage();
  if (uint32_t e = spl::RemovePrinter(win::FromUtf8(args[1]))) return Fail(e);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--root") {
    ::setenv("BREVANT_ROOT", args[1].c_str(), 1);
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty()) return Usage();
  if (!win::RequireSafeRoot("prnadmin")) return 1;
  if (args[0] == "add") return Add(args);
  if (args[0] == "list") return args.size() == 1 ? List() : Usage();
  if (args[0] == "remove") return Remove(args);
  return Usage();
}
