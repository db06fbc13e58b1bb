// DRVSHIM: the user-mode driver the spooler knows. It forwards the
// user-interface entries to PROPUI by ordinal and the spooler hooks to
// GFXDRV by name, and runs the post-installation program once after a
// printer's installation.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/spooler/printer_calls.h"
#include "platform/win/module.h"
#include "platform/win/module_exports.h"
#include "platform/win/process.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "shim/shim_path.h"
#include "shim/spooler_hooks.h"
#include "shim/ui_entries.h"

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kPropui = u"PROPUI.DLL";
constexpr const char16_t* kGfxdrv = u"GFXDRV.DLL";
constexpr const char16_t* kPostInstall = u"POSTINST.EXE";
constexpr const char16_t* kMarker = u"ORDERCFG.CFG";
// The post-installation program is waited for this long at most; the event
// then goes on without it.
constexpr uint32_t kPostInstallWaitMs = 120000;

// Process-wide, set once: the libraries' handles and the entries' addresses.
// Concurrent first calls may resolve an entry twice; they store the same
// value.
std::atomic<win::Module*> g_propui{nullptr};
std::atomic<win::Module*> g_gfxdrv{nullptr};
// Indexed by the ordinal itself, so an ordinal passed to UiEntry must not exceed
// kOrdinalPrinterEvent; a higher one needs a larger array.
std::atomic<void*> g_ui_entries[kOrdinalPrinterEvent + 1];

enum Hook { kStartDoc, kStartPage, kEndPage, kEndDoc, kAbort, kClose, kWritePrinter, kHookCount };
// In the order of Hook: HookEntry uses the same index for the name and for the cached address, so
// a new hook must take the same place in both lists.
constexpr const char* kHookNames[kHookCount] = {"DrvSplStartDoc", "DrvSplStartPage", "DrvSplEndPage", "DrvSplEndDoc",
                                                "DrvSplAbort",    "DrvSplClose",     "DrvSplWritePrinter"};
std::atomic<void*> g_hooks[kHookCount];

// Keeps `loaded` in `slot` unless another thread got there first.
win::Module* Keep(std::atomic<win::Module*>* slot, win::Module* loaded) {
  // If another thread has filled the slot, the failed exchange puts that thread's handle in
  // `expected`. The load made here is then given back and the winner's handle returned, so the
  // slot stands for exactly one load. A null `loaded` leaves the slot alone.
  win::Module* expected = nullptr;
  if (!loaded || slot->compare_exchange_strong(expected, loaded)) return loaded;
  win::Module::Free(loaded);
  return expected;
}

win::Module* Propui() {
  // A failed load is not remembered: the slot stays null and the next call tries again.
  if (win::Module* m = g_propui.load()) return m;
  win::Module* m = nullptr;
  return win::Ok(win::Module::Load(kPropui, &m)) ? Keep(&g_propui, m) : nullptr;
}

win::Module* Gfxdrv() {
  // Looks for a GFXDRV already in the process, whoever loaded it, and loads one only when there is
  // none. A module found this way is not put in g_gfxdrv, so detach does not free it on this
  // function's account.
  if (win::Module* m = win::Module::Find(kGfxdrv)) return m;
  win::Module* m = nullptr;
  return win::Ok(win::Module::Load(kGfxdrv, &m)) ? Keep(&g_gfxdrv, m) : nullptr;
}

template <typename Fn>
Fn UiEntry(uint32_t ordinal) {
  // The address is looked up at the first call and cached. A missing library or ordinal gives null
  // and stores nothing, so a later call looks again; each exported entry turns the null into its
  // own failure value.
  void* p = g_ui_entries[ordinal].load();
  if (!p) {
    win::Module* m = Propui();
    if (!m || !(p = m->Ordinal(ordinal))) return nullptr;
    g_ui_entries[ordinal].store(p);
  }
  return reinterpret_cast<Fn>(p);
}

template <typename Fn>
Fn HookEntry(Hook hook) {
  // Works as UiEntry does, but by name and through Gfxdrv().
  void* p = g_hooks[hook].load();
  if (!p) {
    win::Module* m = Gfxdrv();
    if (!m || !(p = m->Symbol(kHookNames[hook]))) return nullptr;
    g_hooks[hook].store(p);
  }
  return reinterpret_cast<Fn>(p);
}

// The printer-driver directory as the spooler gives it; empty when it
// cannot be had.
fs::path DriverDirectory() {
  uint32_t needed = 0;
  // Asked without a buffer, just to learn the size in bytes; the return value says nothing useful
  // here, so `needed` is tested instead.
  spl::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
  if (needed == 0) return {};
  // `needed` counts bytes, the string counts characters: 40 bytes give 20 characters and one more,
  // so the text is terminated even if the answer is not. The resize below then cuts the string at
  // its first null.
  std::u16string dir(needed / sizeof(char16_t) + 1, u'\0');
  if (!spl::GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<uint8_t*>(dir.data()),
                                       uint32_t(dir.size() * sizeof(char16_t)), &needed))
    return {};
  dir.resize(std::char_traits<char16_t>::length(dir.c_str()));
  return fs::path(win::ToUtf8(dir));
}

// Runs the post-installation program once per marker file: the marker goes
// before the program starts. The printer's friendly name travels as one
// argument, quotes and all, and no shell sees it.
void PostInstall(const char16_t* printer) {
  fs::path dir = DriverDirectory();
  if (dir.empty()) return;
  fs::path marker = win::ResolveNoCase(dir, kMarker);
  std::error_code ec;
  if (marker.empty() || !fs::is_regular_file(marker, ec)) return;
  // remove answers false both on an error and when the file has gone in the meantime, so of two
  // events arriving together only one gets past this line.
  if (!fs::remove(marker, ec)) return;
  fs::path program = win::FindProgram(kPostInstall);
  if (program.empty()) return;
  // A null printer name is treated as an empty one. For "\\srv\Office" the argument built below is
  // "-DPrinterFriendlyName=;Office;string".
  std::string name = win::ToUtf8(FriendlyPrinterName(printer ? printer : u""));
  std::unique_ptr<win::Process> p;
  // In the driver directory, shown restored.
  constexpr int kShowRestored = 9;
  // Neither a failed start nor the outcome of the wait is reported: the printer event is forwarded
  // in either case.
  if (win::Ok(win::Process::Start(program, {"POSTINST.EXE", "-DPrinterFriendlyName=;" + name + ";string"}, &p, dir,
                                  kShowRestored)))
    p->Wait(kPostInstallWaitMs);
}

}  // namespace

// Attach and detach: PROPUI and GFXDRV stay loaded while DRVSHIM is.
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void* module, int reason) {
  if (reason == kBrevantModuleAttach) {
    auto* self = static_cast<win::Module*>(module);
    // The directory must be folded before the call, because AddDirToProcessPath compares it with a
    // lower-cased "Path" and would otherwise miss an entry already there and append it again.
    AddDirToProcessPath(win::Fold(win::FromUtf8(self->path().parent_path().string())));
    Propui();
    win::Module* gfxdrv = nullptr;
    // Loaded directly and not through Gfxdrv(), which returns a module somebody else loaded
    // without taking a load of its own; DRVSHIM would then hold nothing that keeps GFXDRV in the
    // process.
    if (win::Ok(win::Module::Load(kGfxdrv, &gfxdrv))) Keep(&g_gfxdrv, gfxdrv);
    // Attach succeeds even if either library failed to load; the entries then try again when
    // called and give their failure values if that fails too.
    return 1;
  }
  // Reached for every reason but attach. The exchange empties each slot as it is read, so a handle
  // is freed once. The cached addresses point into the two libraries and have to go with them; a
  // later attach resolves them afresh.
  win::Module::Free(g_propui.exchange(nullptr));
  win::Module::Free(g_gfxdrv.exchange(nullptr));
  for (auto& e : g_ui_entries) e.store(nullptr);
  for (auto& h : g_hooks) h.store(nullptr);
  return 1;
}

// Answered here without PROPUI: the job may print, and resource id 0 means there is no message to
// show.
SHIM_EXPORT spl::BOOL DevQueryPrint(spl::HANDLE, DEVMODEW*, uint32_t* resource_id) {
  if (resource_id) *resource_id = 0;
  return 1;
}

SHIM_EXPORT spl::BOOL PrinterProperties(ui::HWND, spl::HANDLE) { return 1; }

// Accepts level 1 only. The printer is opened with full access and closed at once, so success
// means that it exists and the caller may administer it; nothing about the printer is changed.
SHIM_EXPORT spl::BOOL DrvUpgradePrinter(uint32_t level, void* info) {
  if (level != 1 || !info) return 0;
  auto* upgrade = static_cast<DRIVER_UPGRADE_INFO_1*>(info);
  spl::PRINTER_DEFAULTSW defaults;
  defaults.DesiredAccess = spl::PRINTER_ALL_ACCESS;
  spl::HANDLE printer = nullptr;
  if (!spl::OpenPrinterW(upgrade->pPrinterName, &printer, &defaults)) return 0;
  spl::ClosePrinter(printer);
  return 1;
}

SHIM_EXPORT spl::BOOL DevQueryPrintEx(spl::DEVQUERYPRINT_INFO* info) {
  auto fn = UiEntry<DevQueryPrintExFn>(kOrdinalDevQueryPrintEx);
  return fn ? fn(info) : 0;
}

SHIM_EXPORT int32_t DrvAdvancedDocumentProperties(ui::HWND window, spl::HANDLE printer, char16_t* device, DEVMODEW* out,
                                                  DEVMODEW* in) {
  auto fn = UiEntry<DrvAdvancedDocumentPropertiesFn>(kOrdinalAdvancedDocumentProperties);
  return fn ? fn(window, printer, device, out, in) : 0;
}

SHIM_EXPORT spl::BOOL DrvConvertDevMode(const char16_t* printer, DEVMODEW* in, DEVMODEW* out, int32_t* size,
                                        uint32_t mode) {
  auto fn = UiEntry<DrvConvertDevModeFn>(kOrdinalConvertDevMode);
  return fn ? fn(printer, in, out, size, mode) : 0;
}

SHIM_EXPORT uint32_t DrvDeviceCapabilities(spl::HANDLE printer, const char16_t* device, uint16_t capability,
                                           void* output, DEVMODEW* devmode) {
  // Failure is -1, seen by the caller as 0xFFFFFFFF, because 0 can be a proper answer to a
  // capability query.
  auto fn = UiEntry<DrvDeviceCapabilitiesFn>(kOrdinalDeviceCapabilities);
  return fn ? fn(printer, device, capability, output, devmode) : uint32_t(-1);
}

SHIM_EXPORT int32_t DrvDevicePropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param) {
  auto fn = UiEntry<DrvDevicePropertySheetsFn>(kOrdinalDevicePropertySheets);
  return fn ? fn(info, param) : 0;
}

SHIM_EXPORT int32_t DrvDocumentEvent(spl::HANDLE printer, ui::HDC dc, int32_t event, uint32_t in_size, void* in,
                                     uint32_t out_size, void* out) {
  // Failure is -1 here, since 0 would tell the caller that the event is merely unsupported.
  auto fn = UiEntry<DrvDocumentEventFn>(kOrdinalDocumentEvent);
  return fn ? fn(printer, dc, event, in_size, in, out_size, out) : -1;
}

SHIM_EXPORT int32_t DrvDocumentProperties(ui::HWND window, spl::HANDLE printer, char16_t* device, DEVMODEW* out,
                                          DEVMODEW* in, uint32_t mode) {
  auto fn = UiEntry<DrvDocumentPropertiesFn>(kOrdinalDocumentProperties);
  return fn ? fn(window, printer, device, out, in, mode) : 0;
}

SHIM_EXPORT int32_t DrvDocumentPropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param) {
  auto fn = UiEntry<DrvDocumentPropertySheetsFn>(kOrdinalDocumentPropertySheets);
  return fn ? fn(info, param) : 0;
}

SHIM_EXPORT spl::BOOL DrvPrinterEvent(const char16_t* printer, int32_t event, uint32_t flags, ui::LPARAM param) {
  auto fn = UiEntry<DrvPrinterEventFn>(kOrdinalPrinterEvent);
  // Has to come before PostInstall: without PROPUI the event fails with the marker still in place,
  // so a later installation event can still run the program.
  if (!fn) return 0;
  // Blocks the caller until the program ends or the wait runs out, so PROPUI sees the event only
  // after that.
  if (event == kPrinterEventInitialize) PostInstall(printer);
  return fn(printer, event, flags, param);
}

SHIM_EXPORT SplJob DrvSplStartDoc(spl::HANDLE printer, uint32_t job_id) {
  // A null answer means no job, whether GFXDRV is missing or GFXDRV itself refused.
  auto fn = HookEntry<DrvSplStartDocFn>(kStartDoc);
  return fn ? fn(printer, job_id) : nullptr;
}

SHIM_EXPORT spl::BOOL DrvSplStartPage(SplJob job) {
  auto fn = HookEntry<DrvSplStartPageFn>(kStartPage);
  return fn ? fn(job) : 0;
}

SHIM_EXPORT spl::BOOL DrvSplEndPage(SplJob job) {
  auto fn = HookEntry<DrvSplEndPageFn>(kEndPage);
  return fn ? fn(job) : 0;
}

SHIM_EXPORT void DrvSplEndDoc(SplJob job) {
  // With no return value to carry a failure, a missing hook is passed over silently; DrvSplClose
  // does the same.
  if (auto fn = HookEntry<DrvSplEndDocFn>(kEndDoc)) fn(job);
}

SHIM_EXPORT spl::BOOL DrvSplAbort(SplJob job) {
  auto fn = HookEntry<DrvSplAbortFn>(kAbort);
  return fn ? fn(job) : 0;
}

SHIM_EXPORT void DrvSplClose(SplJob job) {
  if (auto fn = HookEntry<DrvSplCloseFn>(kClose)) fn(job);
}

SHIM_EXPORT spl::BOOL DrvSplWritePrinter(SplJob job, const void* data, uint32_t bytes, uint32_t* written) {
  auto fn = HookEntry<DrvSplWritePrinterFn>(kWritePrinter);
  if (!fn) {
    // Cleared so that a caller reading the count after a failure does not take an old value for
    // bytes written.
    if (written) *written = 0;
    return 0;
  }
  return fn(job, data, bytes, written);
}
