#include "watcher/lib/instance_table.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "platform/win/file_util.h"
#include "platform/win/le_bytes.h"
#include "platform/win/root.h"

namespace {

static_assert(MonitorInstanceTable::kSlots * MonitorInstanceTable::kSlotSize + 1 == MonitorInstanceTable::kSize);
static_assert(MonitorInstanceTable::kPort + 2 * MonitorInstanceTable::kPortChars == MonitorInstanceTable::kPrinter);
static_assert(MonitorInstanceTable::kPrinter + 2 * MonitorInstanceTable::kPrinterChars ==
              MonitorInstanceTable::kPending);
static_assert(MonitorInstanceTable::kSystem + 4 == MonitorInstanceTable::kSlotSize);

void ZeroFill(void* memory, uint32_t size) { std::fill_n(static_cast<uint8_t*>(memory), size, uint8_t{0}); }

// A text field: read up to its first zero within the field, written cut to
// leave room for the terminator.
std::u16string ReadText(const uint8_t* p, uint32_t chars) {
  std::u16string s;
  for (uint32_t i = 0; i < chars; ++i) {
    const char16_t c = static_cast<char16_t>(le::Load16(p + 2 * i));
    if (!c) break;
    s.push_back(c);
  }
  return s;
}

void WriteText(uint8_t* p, uint32_t chars, const std::u16string& text) {
  const size_t n = std::min<size_t>(text.size(), chars - 1);
  for (uint32_t i = 0; i < chars; ++i) le::Store16(p + 2 * i, i < n ? text[i] : 0);
}

// The start notes: "killall", and "model-N" for the claim of model N.
std::filesystem::path NotePath(const std::string& name) { return win::RunFolder("watcher-start") / name; }
std::string ClaimName(uint16_t model) { return "model-" + std::to_string(model); }

std::optional<win::ProcessStart> ReadNote(const std::string& name) {
  const std::optional<std::string> text = win::ReadFile(NotePath(name));
  return text ? win::StartFromText(*text) : std::nullopt;
}

void WriteNote(const std::string& name, const win::ProcessStart& start) {
  win::WriteFileAtomic(NotePath(name), win::StartText(start) + "\n");
}

bool SameStart(const win::ProcessStart& a, const win::ProcessStart& b) {
  return a.boot == b.boot && a.ticks == b.ticks && a.pid == b.pid;
}

// The claim of a model that some other running process holds.
std::optional<win::ProcessStart> OthersClaim(uint16_t model, const win::ProcessStart& me) {
  const auto claim = ReadNote(ClaimName(model));
  if (!claim || SameStart(*claim, me) || !win::StillRuns(*claim)) return std::nullopt;
  return claim;
}

}  // namespace

// Holds the table's mutex for one operation; Held() is false when it could
// not be had within the bound, and the operation then does nothing.
class MonitorInstanceTable::Hold {
 public:
  explicit Hold(MonitorInstanceTable& t) : t_(t) {
    held_ = t.bytes_ && t.mutex_ && t.mutex_->Aquire(kLockWaitMs) == 0;
  }
  ~Hold() {
    if (held_) t_.mutex_->Release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  bool Held() const { return held_; }

 private:
  MonitorInstanceTable& t_;
  bool held_ = false;
};

MonitorInstanceTable::MonitorInstanceTable(std::function<bool(uint32_t)> alive) : alive_(std::move(alive)) {
  int32_t err = 0;
  block_ = std::make_unique<CSSharedMemBlock>(&err, u"WATCHERInst", kSize, ZeroFill);
  mutex_ = std::make_unique<CSMutex>(u"WATCHERInstLock");
  if (err == 0) bytes_ = static_cast<uint8_t*>(block_->Lock());
  Hold h(*this);
  if (!h.Held()) {
    bytes_ = nullptr;  // a table that cannot be guarded is not used
    return;
  }
  ClearStaleLocked();
}

MonitorInstanceTable::~MonitorInstanceTable() = default;

void MonitorInstanceTable::ClearStaleLocked() {
  for (int k = 0; k < kSlots; ++k) {
    uint8_t* p = At(k);
    const uint32_t window = le::Load32(p + kWindow);
    if (window == 0 || !alive_ || alive_(window)) continue;
    for (uint32_t off : {kWindow, kPending, kReplacing, kSystem}) le::Store32(p + off, 0);
    le::Store16(p + kModel, 0);
    if (bytes_[kCountOffset] > 0) --bytes_[kCountOffset];
  }
}

MonitorInstanceTable::Slot MonitorInstanceTable::Read(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return {};
  const uint8_t* p = At(slot);
  return {le::Load32(p + kWindow),  le::Load16(p + kModel),   ReadText(p + kPort, kPortChars),
          ReadText(p + kPrinter, kPrinterChars), le::Load32(p + kPending), le::Load32(p + kReplacing),
          le::Load32(p + kSystem)};
}

uint8_t MonitorInstanceTable::Count() {
  Hold h(*this);
  return h.Held() ? bytes_[kCountOffset] : 0;
}

int MonitorInstanceTable::Find(uint16_t model) {
  Hold h(*this);
  return h.Held() ? FindLocked(model) : -1;
}

int MonitorInstanceTable::FindLocked(uint16_t model) {
  for (int k = 0; k < kSlots; ++k)
    if (le::Load32(At(k) + kWindow) != 0 && le::Load16(At(k) + kModel) == model) return k;
  return -1;
}

bool MonitorInstanceTable::EndedLocked(const win::ProcessStart& started) {
  const auto killer = ReadNote("killall");
  return killer && win::StartedBefore(started, *killer);
}

int MonitorInstanceTable::Register(uint32_t window, uint16_t model, bool system, const win::ProcessStart* started) {
  Hold h(*this);
  if (!h.Held()) return -2;
  if (started && EndedLocked(*started)) return kEnded;
  // Another start of the model came up first, or holds the claim.
  if (started && (FindLocked(model) >= 0 || OthersClaim(model, *started))) return kGaveWay;
  if (bytes_[kCountOffset] >= kSlots) return -2;
  for (int k = 0; k < kSlots; ++k) {
    uint8_t* p = At(k);
    if (le::Load32(p + kWindow) != 0) continue;
    ClearLocked(k);
    le::Store32(p + kWindow, window);
    le::Store16(p + kModel, model);
    le::Store32(p + kSystem, system ? 1 : 0);
    ++bytes_[kCountOffset];
    return k;
  }
  return -2;
}

void MonitorInstanceTable::ClearLocked(int slot) { std::fill_n(At(slot), kSlotSize, uint8_t{0}); }

void MonitorInstanceTable::Free(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return;
  const bool used = le::Load32(At(slot) + kWindow) != 0;
  ClearLocked(slot);
  if (used && bytes_[kCountOffset] > 0) --bytes_[kCountOffset];
}

bool MonitorInstanceTable::FreeUnlessPending(int slot) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots || le::Load32(At(slot) + kPending) != 0) return false;
  le::Store32(At(slot) + kReplacing, 1);
  Free(slot);  // the mutex is recursive for its owner
  return true;
}

void MonitorInstanceTable::SetPending(int slot, uint32_t value) {
  Hold h(*this);
  if (h.Held() && slot >= 0 && slot < kSlots) le::Store32(At(slot) + kPending, value);
}

void MonitorInstanceTable::SetReplacing(int slot, uint32_t value) {
  Hold h(*this);
  if (h.Held() && slot >= 0 && slot < kSlots) le::Store32(At(slot) + kReplacing, value);
}

void MonitorInstanceTable::SetRequest(int slot, const std::u16string& port, const std::u16string& printer) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return;
  WriteText(At(slot) + kPort, kPortChars, port);
  WriteText(At(slot) + kPrinter, kPrinterChars, printer);
}

bool MonitorInstanceTable::TakeRequest(int slot, std::u16string* port, std::u16string* printer) {
  Hold h(*this);
  if (!h.Held() || slot < 0 || slot >= kSlots) return false;
  *port = ReadText(At(slot) + kPort, kPortChars);
  *printer = ReadText(At(slot) + kPrinter, kPrinterChars);
  WriteText(At(slot) + kPort, kPortChars, u"");
  WriteText(At(slot) + kPrinter, kPrinterChars, u"");
  return !port->empty() && !printer->empty();
}

std::vector<uint32_t> MonitorInstanceTable::Windows() {
  Hold h(*this);
  return h.Held() ? WindowsLocked() : std::vector<uint32_t>();
}

std::vector<uint32_t> MonitorInstanceTable::WindowsLocked() {
  std::vector<uint32_t> out;
  for (int k = 0; k < kSlots; ++k)
    if (uint32_t w = le::Load32(At(k) + kWindow)) out.push_back(w);
  return out;
}

MonitorInstanceTable::Start MonitorInstanceTable::StartAs(uint16_t model, const win::ProcessStart& me, bool claim_it,
                                                          int* slot) {
  Hold h(*this);
  // A table that cannot be guarded has no monitor to find, nor a claim.
  if (!h.Held()) return Start::kClaimed;
  if (EndedLocked(me)) return Start::kEnded;
  // A monitor that has gone since the table was opened is no monitor.
  ClearStaleLocked();
  const auto claim = OthersClaim(model, me);
  const int found = FindLocked(model);
  if (found >= 0) {
    // Registered, but its own request is still to come: the request of a
    // later start goes after it.
    if (claim) return Start::kWait;
    *slot = found;
    return Start::kRunning;
  }
  if (claim && win::StartedBefore(*claim, me)) return Start::kWait;
  if (!claim_it) return Start::kFree;
  WriteNote(ClaimName(model), me);
  return Start::kClaimed;
}

void MonitorInstanceTable::EndClaim(uint16_t model, const win::ProcessStart& me) {
  Hold h(*this);
  if (!h.Held()) return;
  const auto claim = ReadNote(ClaimName(model));
  if (claim && SameStart(*claim, me)) {
    std::error_code ec;
    std::filesystem::remove(NotePath(ClaimName(model)), ec);
  }
}

std::vector<uint32_t> MonitorInstanceTable::EndAll(const win::ProcessStart& killer) {
  Hold h(*this);
  if (!h.Held()) return {};
  const auto mark = ReadNote("killall");
  if (!mark || !win::StartedBefore(killer, *mark)) WriteNote("killall", killer);
  return WindowsLocked();
}
