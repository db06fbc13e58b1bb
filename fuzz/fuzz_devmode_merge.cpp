// Device modes of any claimed dmSize and dmDriverExtra, each in a buffer of
// exactly that length, merged into the printer's and copied across
// versions both ways; and arbitrary per-program rule values parsed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/common/per_printer.h"
#include "fuzz/fuzz_files.h"
#include "platform/spooler/printer_table.h"
#include "platform/win/message_box.h"
#include "platform/win/process.h"
#include "propui/devmode_edit.h"
#include "propui/program_rules.h"

namespace {

int32_t Quiet(uint32_t, const char16_t*, const char16_t*, uint32_t) { return win::kIdOk; }

std::vector<uint8_t> Sz(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t c : s) b.push_back(uint8_t(c)), b.push_back(uint8_t(c >> 8));
  b.push_back(0), b.push_back(0);
  return b;
}

// A root with one C12 printer whose capability file is the build's.
PerPrinter* Office() {
  // A name, not a path: the scratch folder chooses where it lies.
  static fuzz::ScratchRoot root("fuzz-devmode-");
  static PerPrinter* printer = [] {
    namespace fs = std::filesystem;
    win::SetMessageBoxHandler(Quiet);
    win::SetMainModuleBaseNameForTest(u"spoolss");
    fs::copy_file(fs::path(BREVANT_DRIVERS_DIR) / "MODCAP4.CVC", fs::path(root.path()) / "drivers" / "MODCAP4.CVC");
    spl::AddPrinter({u"Office", u"LPT1:", u"Brevant", {},
                     {{u"Printer Model Name", spl::REG_SZ, Sz(u"CV Brevant C12 Printer")},
                      {u"Install Time", spl::REG_SZ, Sz(u"1")}}});
    int32_t st = 0;
    return new PerPrinter(&st, u"", u"Office");
  }();
  return printer;
}

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Rule values: the input as UTF-16 text.
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  text = text.c_str();
  char16_t item[16];
  DRIVERDEVMODE rules{};
  for (int32_t os = 0; os <= 4; ++os) {
    PickRuleItem(item, 16, text.c_str(), os);
    ParseRuleNumber(&rules, item);
    ParseRuleFlags(&rules, item);
  }
  ParseRuleFlags(&rules, text.c_str());

  if (size < 72) return 0;
  const size_t claimed = size_t(Read16(data + 68)) + Read16(data + 70);
  if (claimed < 72) return 0;
  std::vector<uint8_t> record(claimed, 0);
  std::memcpy(record.data(), data, std::min(size, claimed));
  auto* input = reinterpret_cast<DEVMODEW*>(record.data());

  DRIVERDEVMODE current{};
  FillDefaultDevMode(&current, u"Office");
  MergeDevMode(&current, input, *Office());
  DRIVERDEVMODE copy = current;
  CopyDevModeAcrossVersions(&copy.dmPublic, input);
  CopyDevModeAcrossVersions(input, &current.dmPublic);
  return 0;
}
