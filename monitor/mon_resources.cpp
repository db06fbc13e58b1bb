// Strings, bitmaps, menus and templates of RESPACK, of DLGSVC itself and of
// the printer-resource modules.
#include "monitor/cap_models.h"
#include "monitor/dlg_message_box.h"
#include "monitor/mon_lookup.h"
#include "monitor/mon_prtres.h"
#include "monitor/mon_state.h"
#include "monitor/monitor.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/win/resource_file.h"

namespace mon {

namespace {

// Bases of RESPACK numbers. An error code's low byte is added to the two string bases and its bits
// 16 to 23 to the picture base, so code 0x00020015 gives string 0x415, caption 0x515 and bitmap
// 386.
constexpr uint32_t kErrorStrings = 0x400, kErrorCaptions = 0x500, kErrorPictures = 384;

// EnsureStarted comes before the lock because it takes the same non-recursive mutex. The result is
// null when RESPACK could not be loaded.
win::Module* Respack() {
  EnsureStarted();
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  return s.res;
}

win::Module* Own() {
  EnsureStarted();
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  return s.inst;
}

// A resource named by number (MAKEINTRESOURCEW) or by "#n"; 0 for other
// names, which resource modules here do not hold.
uint32_t IdOf(const char16_t* name) {
  if (!name) return 0;
  if (ui::IS_INTRESOURCE(name)) return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(name));
  if (name[0] != u'#' || !name[1]) return 0;
  uint32_t v = 0;
  // "#300" gives 300, while "#12a" and "#70000" give 0. Testing the limit after each digit also
  // keeps v from overflowing on a long run of digits.
  for (const char16_t* p = name + 1; *p; ++p) {
    if (*p < u'0' || *p > u'9') return 0;
    v = v * 10 + uint32_t(*p - u'0');
    if (v > 0xFFFF) return 0;
  }
  return v;
}

int LoadStringFrom(win::Module* module, uint32_t id, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // Emptied before the other checks, so a zero id or a missing module still leaves a terminated,
  // empty string.
  buffer[0] = 0;
  if (id == 0 || !module) return 0;
  return ui::LoadStringW(module, id, buffer, size);
}

ui::HBITMAP BitmapFrom(win::Module* module, uint32_t id) {
  // The range is checked before the cast to 16 bits; otherwise id 0x10001 would load bitmap 1.
  return module && id && id <= 0xFFFF ? ui::LoadBitmapW(module, ui::MAKEINTRESOURCEW(static_cast<uint16_t>(id)))
                                      : nullptr;
}

// The printer-resource module in use first, then RESPACK.
CSResource FindResource(uint32_t id, uint32_t type) {
  if (!id) return nullptr;
  if (CSResource r = CSFindResource(PrtResInUse(), id, type)) return r;
  return CSFindResource(Respack(), id, type);
}

}  // namespace

int LoadStringPreferringPrtRes(uint32_t id, char16_t* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!id) return 0;
  // A length of 0 from the module in use, whether it lacks the string or there is no module, moves
  // on to RESPACK.
  if (int n = LoadStringFrom(PrtResInUse(), id, buffer, size); n > 0) return n;
  return LoadStringFrom(Respack(), id, buffer, size);
}

CSResource TemplateResource(const char16_t* name) { return FindResource(IdOf(name), win::kRtDialog); }

}  // namespace mon

int Monitor::MonLoadString(uint32_t id, char16_t* buffer, int size) {
  return mon::LoadStringFrom(mon::Respack(), id, buffer, size);
}

int Monitor::MonResourceString(uint32_t id, char16_t* buffer, int size) {
  return mon::LoadStringFrom(mon::Own(), id, buffer, size);
}

int Monitor::MonLoadErrorString(uint32_t code, char16_t* buffer, int size) {
  return MonLoadString(mon::kErrorStrings + (code & 0xFF), buffer, size);
}

int Monitor::MonLoadErrorCaption(uint32_t code, char16_t* buffer, int size) {
  return MonLoadString(mon::kErrorCaptions + (code & 0xFF), buffer, size);
}

ui::HBITMAP Monitor::MonLoadErrorBitmap(uint32_t code) {
  return mon::BitmapFrom(mon::Respack(), mon::kErrorPictures + ((code >> 16) & 0xFF));
}

ui::HBITMAP Monitor::MonLoadMonBitmap(uint32_t id) { return mon::BitmapFrom(mon::Own(), id); }

// Without a module in use, BitmapFrom gives null and RESPACK is asked, so callers get a picture
// from either source.
ui::HBITMAP Monitor::MonLoadPrtResBitmap(uint32_t id) {
  if (!id) return nullptr;
  mon::EnsureStarted();
  if (ui::HBITMAP b = mon::BitmapFrom(mon::PrtResInUse(), id)) return b;
  return mon::BitmapFrom(mon::Respack(), id);
}

// Looks in the module in use alone, with no fall back to RESPACK, unlike MonLoadTemplate. Name and
// type must both be numeric, as IdOf reads them.
CSResource Monitor::MonLoadPrtResResource(const char16_t* name, const char16_t* type) {
  const uint32_t id = mon::IdOf(name), kind = mon::IdOf(type);
  if (!id || !kind) return nullptr;
  mon::EnsureStarted();
  return CSFindResource(mon::PrtResInUse(), id, kind);
}

ui::HMENU Monitor::MonLoadMenu(const char16_t* name) {
  const uint32_t id = mon::IdOf(name);
  if (!id) return nullptr;
  mon::EnsureStarted();
  const auto* menu_name = ui::MAKEINTRESOURCEW(static_cast<uint16_t>(id));
  // The menu is looked up first, so the module's copy is loaded only when it is there; in every
  // other case RESPACK is asked.
  if (win::Module* m = mon::PrtResInUse(); m && CSFindResource(m, id, win::kRtMenu)) return ui::LoadMenuW(m, menu_name);
  return ui::LoadMenuW(mon::Respack(), menu_name);
}

CSResource Monitor::MonLoadTemplate(const char16_t* name) { return mon::TemplateResource(name); }

// Returns 1 on success and 0 after telling the user. A null name succeeds without taking a use, so
// it leaves nothing for MonFreePrtRes to give back.
int Monitor::MonUsePrtRes(const char16_t* file_name) {
  if (!file_name) return 1;
  mon::EnsureStarted();
  if (mon::PrtResTake(file_name)) return 1;
  // No owner and the box's default caption.
  DlgMessageBox(nullptr, OutOfMemoryText(), nullptr, ui::MB_OK | ui::MB_ICONHAND | ui::MB_SYSTEMMODAL);
  return 0;
}

void Monitor::MonFreePrtRes() { mon::PrtResGiveBack(); }

// Takes no use of its own: the handle holds only until the last use of that module is given back.
ui::HINSTANCE Monitor::GetPrtResModule() { return mon::PrtResInUse(); }

int Monitor::GetPrtResUsage() {
  int uses = 0;
  mon::PrtResInUse(&uses);
  return uses;
}

// For an unknown model it returns kNoModel and leaves file_name untouched. A long file name is cut
// to size - 1 characters plus the ending zero: size 4 keeps three characters.
uint16_t Monitor::MonGetPrinterIndexAndCVC(const char16_t* model_name, char16_t* file_name, int size) {
  const uint16_t index = CapModelIndex(model_name);
  if (file_name && size > 0 && index != kNoModel) {
    const char16_t* file = CapFileName(index);
    int i = 0;
    for (; file[i] && i + 1 < size; ++i) file_name[i] = file[i];
    file_name[i] = 0;
  }
  return index;
}
