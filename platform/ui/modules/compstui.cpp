// "compstui.dll": the common property-sheet protocol between a driver's
// sheet callback and the property-sheet frame (see common_sheet.h).
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/common_sheet.h"

#define MODULE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace ui;

// One running CommonPropertySheetUIW call.
struct ComSheet {
  PFNPROPSHEETUI callback = nullptr;
  PROPSHEETUI_INFO info;
  std::vector<HPROPSHEETPAGE> pages;  // until the frame takes them over
};

// The sheets that are running, so that a handle a page hands back is
// checked before it is used.
std::mutex g_lock;
std::set<ComSheet*>& Live() {
  static std::set<ComSheet*> live;  // ends with the module
  return live;
}

bool IsLive(ComSheet* s) {
  std::lock_guard<std::mutex> l(g_lock);
  return Live().count(s) != 0;
}

LONG Call(ComSheet& s, WORD reason, LPARAM lparam) {
  s.info.Reason = reason;
  return s.callback(&s.info, lparam);
}

LONG_PTR ComPropSheet(HANDLE handle, UINT function, LPARAM lparam1, LPARAM lparam2) {
  auto* s = static_cast<ComSheet*>(handle);
  if (!IsLive(s)) return 0;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(lparam1);
      PSPINFO info;
      info.hComPropSheet = handle;
      info.hCPSUIPage = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(s->pages.size() + 1));
      info.pfnComPropSheet = ComPropSheet;
      uint8_t bytes[sizeof(PSPINFO)];
      std::memcpy(bytes, &info, sizeof info);
      HPROPSHEETPAGE h = CreatePropertySheetPageTrailerW(page, bytes);
      if (!h) return 0;
      s->pages.push_back(h);
      return reinterpret_cast<LONG_PTR>(info.hCPSUIPage);
    }
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO result;
      result.hSetResult = reinterpret_cast<HANDLE>(lparam1);
      result.Result = lparam2;
      return Call(*s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result));
    }
    default: return 0;
  }
}

LONG Run(ComSheet& s, HWND owner, LPARAM lparam) {
  s.info.hComPropSheet = &s;
  s.info.pfnComPropSheet = ComPropSheet;
  s.info.lParamInit = lparam;
  if (Call(s, PROPSHEETUI_REASON_INIT, lparam) <= 0) return -1;
  PROPSHEETUI_INFO_HEADER header;
  header.hWndParent = owner;
  if (Call(s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) <= 0) return -1;
  std::u16string title = header.pTitle ? header.pTitle : u"";
  PROPSHEETHEADERW sheet;
  sheet.dwFlags = ((header.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0) |
                  ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0);
  sheet.hwndParent = owner;
  sheet.hInstance = header.hInst;
  sheet.pszCaption = title.c_str();
  std::vector<HPROPSHEETPAGE> pages;
  pages.swap(s.pages);  // the frame frees them
  sheet.nPages = static_cast<UINT>(pages.size());
  sheet.phpage = pages.data();
  INT_PTR r = PropertySheetW(&sheet);
  return r < 0 ? -1 : static_cast<LONG>(r);
}

}  // namespace

// Runs the driver's sheet: INIT, GET_INFO, the frame, DESTROY. *result
// receives the callback's Result as it stands when the frame has closed.
// Answers the frame's answer (1 applied, 0 not), or -1 when the callback
// refused INIT or GET_INFO or the frame could not be made; the callback
// gets its DESTROY in every case.
MODULE_EXPORT LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI callback, LPARAM lparam, DWORD* result) {
  if (result) *result = 0;
  if (!callback) return -1;
  auto s = std::make_unique<ComSheet>();
  s->callback = callback;
  {
    std::lock_guard<std::mutex> l(g_lock);
    Live().insert(s.get());
  }
  LONG r = Run(*s, owner, lparam);
  if (result) *result = static_cast<DWORD>(s->info.Result);
  Call(*s, PROPSHEETUI_REASON_DESTROY, 0);
  {
    std::lock_guard<std::mutex> l(g_lock);
    Live().erase(s.get());
  }
  for (HPROPSHEETPAGE p : s->pages) DestroyPropertySheetPage(p);
  return r;
}
