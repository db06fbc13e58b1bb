// Library start and end.
#include "monitor/mon_state.h"

#include "comsvc/cs_module.h"
#include "monitor/mon_prtres.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/win/module.h"

namespace mon {

namespace {

constexpr char16_t kDefaultOutOfMemory[] = u"Not Enough Memory To Print\n";
constexpr uint32_t kOutOfMemoryString = 672;

// Copies at most n - 1 characters; n must be at least 1, as the ending zero is written in any
// case.
void CopyText(char16_t* dst, size_t n, const char16_t* src) {
  size_t i = 0;
  for (; src[i] && i + 1 < n; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// Runs with the lock held, on the step from 0 starts to 1. Given no module it loads DLGSVC itself,
// and own_inst records that EndLocked must free it.
void StartLocked(State& s, win::Module* module) {
  s.inst = module;
  s.own_inst = false;
  if (!s.inst && win::Ok(win::Module::Load(u"DLGSVC.DLL", &s.inst))) s.own_inst = true;
  s.res = nullptr;
  CSModule res = nullptr;
  if (CSLoadLibrary(u"RESPACK.DLL", &res) == kCSOk) s.res = res;
  // The text is fetched now, so reporting a memory shortage later needs no resource load.
  if (!s.res || ui::LoadStringW(s.res, kOutOfMemoryString, s.out_of_memory, 256) == 0)
    CopyText(s.out_of_memory, 256, kDefaultOutOfMemory);
  s.pics = Pictures{};
  s.pics.face = ui::GetSysColor(ui::COLOR_BTNFACE);
  s.pics.shadow = ui::GetSysColor(ui::COLOR_BTNSHADOW);
  s.pics.highlight = ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT);
  VPCapCacheStart();
}

void EndLocked(State& s, bool unloading) {
  // At unload the cache ends itself; its globals may already be gone.
  if (!unloading) VPCapCacheEnd();
  // Takes the module table's lock while the state's lock is held; code holding the table's lock
  // must therefore not wait for this one.
  PrtResFreeAll();
  if (s.res) CSFreeLibrary(s.res);
  s.res = nullptr;
  // Pictures and font go before pics is reset, since the reset forgets their handles.
  DeletePicturesLocked();
  if (s.pics.normal_font) ui::DeleteObject(s.pics.normal_font);
  s.pics = Pictures{};
  if (s.own_inst) win::Module::Free(s.inst);
  s.inst = nullptr;
  s.own_inst = false;
  // At unload the count may still be above 1.
  s.starts = 0;
}

// The library's unload ends whatever is still started.
struct EndAtUnload {
  ~EndAtUnload() {
    State& s = S();
    std::lock_guard<std::mutex> hold(s.m);
    if (s.starts > 0) EndLocked(s, true);
  }
} g_end_at_unload;

}  // namespace

State& S() {
  static auto* s = new State;  // outlives every static destructor that may use it
  return *s;
}

// The start made here is never given back: later MonInit and MonDeInit pairs move the count from 1
// to 2 and back, so the library stays up. If MonInit came first, nothing is added and the last
// MonDeInit still ends it.
void EnsureStarted() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  if (s.starts == 0) {
    StartLocked(s, nullptr);
    s.starts = 1;  // held for the rest of the process
  }
}

}  // namespace mon

using mon::S;
using mon::State;

void Monitor::MonInit(ui::HINSTANCE module) {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  // Only the first start uses its module; later calls just raise the count.
  if (s.starts++ == 0) mon::StartLocked(s, module);
}

void Monitor::MonDeInit() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  if (s.starts == 0) return;
  if (--s.starts == 0) mon::EndLocked(s, false);
}

// Does not start the library, so it gives null before the first start and after the last end.
ui::HINSTANCE Monitor::GetInstance() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  return s.inst;
}

ui::HINSTANCE Monitor::GetResModule() {
  State& s = S();
  std::lock_guard<std::mutex> hold(s.m);
  return s.res;
}

const char16_t* Monitor::OutOfMemoryText() {
  mon::EnsureStarted();
  return S().out_of_memory;
}
