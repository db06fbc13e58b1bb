#include "platform/printer/printer_faults.h"

#include <charconv>
#include <cstdio>

namespace printer {

namespace {

// Each fault: its name and the bits it sets in the status block's first
// value and second value. The back end reads the first value's bit 30 as
// out of paper, bit 15 as a jam, bit 16 as the cover, bits 1-3 as a
// cartridge fault, bit 9 as a missing and bit 4 as a wrong cartridge, bit
// 31 as a printer that does not respond; the second value's bits 7 and 6
// as black and colour ink low.
struct FaultRow {
  std::string_view name;
  uint32_t status1, status2;
};
constexpr FaultRow kFaults[kFaultKinds] = {
    {"paper-out", 0x40000000, 0},
    {"jam", 0x00008000, 0},
    {"cover-open", 0x00010000, 0},
    {"black-ink-low", 0, 0x80},
    {"colour-ink-low", 0, 0x40},
    {"black-cartridge-fault", 0x00000002, 0},
    {"colour-cartridge-fault", 0x00000004, 0},
    {"cartridge-missing", 0x00000200, 0},
    {"wrong-cartridge", 0x00000010, 0},
    {"busy", 0, 0},
    {"offline", 0x80000000, 0},
};

// Ready: bit 12 of the first value set. The second value's top byte tells
// the printer's state: 1 ready, 2 busy, 0 not answering.
constexpr uint32_t kReady1 = 0x00001000;
constexpr uint32_t kStateReady = 0x01000000, kStateBusy = 0x02000000;

bool Separator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view PenState(Faults f, Fault low, Fault fault) {
  if (f & Bit(Fault::CartridgeMissing)) return "missing";
  if (f & Bit(Fault::WrongCartridge)) return "wrong";
  if (f & Bit(fault)) return "fault";
  if (f & Bit(low)) return "low";
  return "ok";
}

}  // namespace

std::string_view FaultName(Fault fault) { return kFaults[static_cast<int>(fault)].name; }

bool ReadFaultName(std::string_view name, Fault* fault) {
  for (int i = 0; i < kFaultKinds; ++i) {
    if (kFaults[i].name == name) {
      *fault = static_cast<Fault>(i);
      return true;
    }
  }
  return false;
}

// The text in double quotes, built by appending (gcc 12 misreads a literal
// put before a string as an overlapping copy).
static std::string Quoted(std::string_view text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}

std::string ReadPlannedFault(std::string_view text, PlannedFault* planned) {
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return Quoted(text) + " is not KIND@PAGE";
  if (!ReadFaultName(text.substr(0, at), &planned->fault))
    return Quoted(text.substr(0, at)) + " is no fault kind";
  const std::string_view page = text.substr(at + 1);
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(page.data(), page.data() + page.size(), value);
  if (page.empty() || ec != std::errc() || end != page.data() + page.size() || value < 1 || value > 65535)
    return Quoted(page) + " is no page number (1 to 65535)";
  planned->page = static_cast<uint16_t>(value);
  return {};
}

std::string ReadFaultList(std::string_view text, Faults* faults) {
  Faults set = 0;
  size_t at = 0;
  while (at < text.size()) {
    if (Separator(text[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < text.size() && !Separator(text[end])) ++end;
    const std::string_view name = text.substr(at, end - at);
    Fault f;
    if (ReadFaultName(name, &f))
      set |= Bit(f);
    else if (name != "ready")
      return Quoted(name) + " is no fault kind";
    at = end;
  }
  *faults = set;
  return {};
}

uint32_t RawStatus1(Faults faults) {
  uint32_t v = kReady1;
  for (int i = 0; i < kFaultKinds; ++i)
    if (faults & (Faults{1} << i)) v |= kFaults[i].status1;
  return v;
}

uint32_t RawStatus2(Faults faults, uint16_t finished_page) {
  uint32_t v = kStateReady;
  if (faults & Bit(Fault::Busy)) v = kStateBusy;
  if (faults & Bit(Fault::Offline)) v = 0;
  for (int i = 0; i < kFaultKinds; ++i)
    if (faults & (Faults{1} << i)) v |= kFaults[i].status2;
  // The finished page: bits 8-15 its high byte, bits 16-23 its low byte.
  return v | uint32_t{finished_page} >> 8 << 8 | uint32_t{finished_page & 0xFFu} << 16;
}

bool HoldsJob(Faults faults) {
  return (faults & ~(Bit(Fault::BlackInkLow) | Bit(Fault::ColourInkLow))) != 0;
}

std::string DeviceIdStatus(Faults faults) {
  char values[32];
  std::snprintf(values, sizeof values, "$%08X,%08X,", RawStatus1(faults), RawStatus2(faults, 0));
  std::string condition;
  for (int i = 0; i < kFaultKinds; ++i) {
    if (!(faults & (Faults{1} << i))) continue;
    if (!condition.empty()) condition += '+';
    condition += kFaults[i].name;
  }
  if (condition.empty()) condition = "ready";
  return "VSTATUS:" + std::string(values) + condition + "," +
         std::string(PenState(faults, Fault::BlackInkLow, Fault::BlackCartridgeFault)) + "," +
         std::string(PenState(faults, Fault::ColourInkLow, Fault::ColourCartridgeFault)) + ",A1;";
}

}  // namespace printer
