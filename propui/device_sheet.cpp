// The device property sheet: one information page with the printer's
// picture, its model name and the maker's logo.
#include <memory>
#include <string>

#include "engine/common/per_printer.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/win/module.h"
#include "propui/draw_helpers.h"
#include "propui/entries.h"

namespace {

// The dialog template is looked up in RESPACK.DLL, while the icon and the bitmaps come from this
// module.
constexpr uint16_t kPageTemplate = 5800, kPageIcon = 546;
constexpr uint16_t kPictureItem = 5801, kModelItem = 5802, kLogoItem = 5804;
constexpr uint16_t kPictureBitmap = 5807, kLogoBitmap = 712;

// What one information page keeps from INIT to DESTROY.
struct DevicePage {
  win::Module* respack = nullptr;
  ui::HBITMAP picture = nullptr, logo = nullptr;
  std::u16string model;
  // The caller's handle, kept but not closed by the destructor.
  spl::HANDLE printer = nullptr;
  // Members are tested one by one because INIT can give up halfway, with only some of them loaded.
  ~DevicePage() {
    if (picture) ui::DeleteObject(picture);
    if (logo) ui::DeleteObject(logo);
    if (respack) win::Module::Free(respack);
  }
};

// Draws a bitmap centred in an owner-drawn item, its magenta pixels first
// turned into the button-face colour.
void DrawOnFace(const ui::DRAWITEMSTRUCT* item, ui::HBITMAP bitmap) {
  MakeFaceTransparent(item->hwndItem, bitmap);
  DrawBitmapCentered(item->hwndItem, bitmap, item->hDC);
}

}  // namespace

ui::INT_PTR DeviceInfoPageProc(ui::HWND page, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  using namespace ui;
  switch (msg) {
    case WM_INITDIALOG: {
      // For a property page lparam points at the page's PROPSHEETPAGEW, whose lParam was set to
      // the DevicePage in INIT. It is stored in the window because later messages do not carry it.
      auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
      auto* state = record ? reinterpret_cast<DevicePage*>(record->lParam) : nullptr;
      SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
      if (state) SetDlgItemTextW(page, kModelItem, state->model.c_str());
      return TRUE;
    }
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      auto* state = reinterpret_cast<DevicePage*>(GetWindowLongPtrW(page, DWLP_USER));
      // A draw request may find no state stored; it is then refused, as are items other than the
      // two pictures.
      if (!item || !state || (item->CtlID != kPictureItem && item->CtlID != kLogoItem)) return FALSE;
      DrawOnFace(item, item->CtlID == kPictureItem ? state->picture : state->logo);
      return TRUE;
    }
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      // Texts on the button face; the answer is the brush of the face (a
      // dialog's colour answer is a brush).
      auto dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      SetBkMode(dc, TRANSPARENT);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
    }
    default: return FALSE;
  }
}

// Called once for each reason in the sheet's life: INIT builds the page, and DESTROY frees what
// INIT left in UserData. Success is 1; a failed INIT gives 0, and missing data or an unknown
// reason gives -1.
extern "C" int32_t DrvDevicePropertySheets(ui::PROPSHEETUI_INFO* info, ui::LPARAM param) {
  using namespace ui;
  if (!info || !info->lParamInit) return -1;
  auto* header = reinterpret_cast<spl::DEVICEPROPERTYHEADER*>(info->lParamInit);
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // Owned here until the page has been added, so each early return frees the library and the
      // bitmaps.
      auto state = std::make_unique<DevicePage>();
      state->printer = header->hPrinter;
      if (!win::Ok(win::Module::Load(u"RESPACK.DLL", &state->respack))) return 0;
      auto tmpl = FindDialogTemplate(state->respack, MAKEINTRESOURCEW(kPageTemplate));
      if (tmpl.empty()) return 0;
      state->picture = LoadBitmapW(PropuiModule(), MAKEINTRESOURCEW(kPictureBitmap));
      state->logo = LoadBitmapW(PropuiModule(), MAKEINTRESOURCEW(kLogoBitmap));
      int32_t st = -1;
      PerPrinter printer(&st, header->hPrinter);
      char16_t model[257] = {};
      // A printer that cannot be opened only leaves the model name empty; the page is still shown.
      if (st == 0) printer.GetInfo(PerPrinter::kModelName, model, 256);
      state->model = model;
      PROPSHEETPAGEW p;
      // PSP_DLGINDIRECT makes the sheet take pResource as a template in memory and not as a
      // resource name.
      p.dwFlags = PSP_DLGINDIRECT | PSP_USEICONID;
      p.hInstance = PropuiModule();
      p.pResource = reinterpret_cast<const DLGTEMPLATE*>(tmpl.data());
      p.pszIcon = MAKEINTRESOURCEW(kPageIcon);
      p.pfnDlgProc = DeviceInfoPageProc;
      // The page gets a plain pointer, which must stay valid until DESTROY.
      p.lParam = reinterpret_cast<LPARAM>(state.get());
      info->Result = 0;
      if (!info->pfnComPropSheet ||
          !info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0))
        return 0;
      // Ownership passes to UserData only after the page was accepted. Releasing earlier would
      // leak the state when the callback fails.
      info->UserData = reinterpret_cast<UINT_PTR>(state.release());
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* h = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      if (!h) return -1;
      // Static because the header keeps a pointer to the title after this call returns.
      static char16_t title[] = u"NULL-UI-Title1";
      h->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      h->pTitle = title;
      h->hInst = PropuiModule();
      h->IconID = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      delete reinterpret_cast<DevicePage*>(info->UserData);
      // Cleared so that a repeated DESTROY would delete a null pointer, which does nothing.
      info->UserData = 0;
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* r = reinterpret_cast<SETRESULT_INFO*>(param);
      if (!r) return -1;
      // Hands the page's result on to the caller of the sheet, replacing the 0 set in INIT.
      info->Result = UINT_PTR(r->Result);
      return 1;
    }
    default: return -1;
  }
}
