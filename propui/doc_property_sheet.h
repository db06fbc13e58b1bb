#pragma once
// The document property sheet: the pages the printer's capability file
// lists, one member control per setting of all of them, the sheet logic
// that ties the settings together, and the way the pages reach the common
// property-sheet library or a property sheet of their own.
#include <cstdint>
#include <memory>
#include <vector>

#include "comsvc/cs_module.h"
#include "monitor/vp_cap_records.h"
#include "platform/ui/common_sheet.h"
#include "propui/base_dlg.h"
#include "propui/capabilities_dll.h"
#include "propui/emulation_settings.h"
#include "propui/monitor_link.h"
#include "propui/preview_panel.h"
#include "propui/sheet_logic.h"

class DocPropertySheet;
struct SheetControls;
namespace win {
class Module;
}

// One page of the sheet.
class SheetPage {
 public:
  SheetPage() = default;
  virtual ~SheetPage() = default;
  void Init(DocPropertySheet* sheet, uint16_t template_id, uint16_t index) {
    sheet_ = sheet, template_id_ = template_id, index_ = index;
  }
  uint16_t GetPageIndex() const { return index_; }
  DocPropertySheet* Sheet() const { return sheet_; }
  ui::HWND GetPageWindow() const { return window_; }
  void SetPageWindow(ui::HWND window) { window_ = window; }
  uint16_t GetTemplateId() const { return template_id_; }
  CSResource GetTemplateHandle() const { return template_; }
  void SetTemplateHandle(CSResource handle) { template_ = handle; }
  const ui::PSPINFO* GetPspInfo() const { return psp_info_; }
  void SetPspInfo(const ui::PSPINFO* info) { psp_info_ = info; }

 private:
  uint16_t index_ = 0;
  DocPropertySheet* sheet_ = nullptr;
  ui::HWND window_ = nullptr;
  uint16_t template_id_ = 0;
  CSResource template_ = nullptr;
  const ui::PSPINFO* psp_info_ = nullptr;
};

// Adds one page under the common property-sheet library; the handle of the
// added page, or 0.
using AddPageFn = ui::LONG_PTR (*)(const ui::PROPSHEETPAGEW* page, ui::PROPSHEETUI_INFO* info);

class DocPropertySheet : public BaseDlg, public PreviewHost {
 public:
  static constexpr char16_t kVersion[] = u"v11.0";
  static constexpr uint16_t kPageIcon = 546;
  static constexpr int kMaxTemplates = 20;
  // The items of the seven controls every page has.
  static constexpr uint16_t kStatusText = 9121, kPageLine = 9120, kStatusImage = 9125, kLogo = 9124,
                            kDefaults = 9122, kHelp = 9123, kProgramImage = 9126;

  DocPropertySheet(ui::HWND owner, ui::HINSTANCE instance, const SHEETSETTINGS* settings, AddPageFn add_page,
                   ui::PROPSHEETUI_INFO* info);
  ~DocPropertySheet() override;

  // BaseDlg
  ui::INT_PTR DlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) override;
  // 1 done, 0 a page could not be made or the sheet failed, 2 not usable.
  ui::INT_PTR Run() override;
  void OnChanged() override;
  void OnUnchanged() override;
  void ShowHint(uint16_t hint_id) override;
  // The status line of a page as it shows: the hint of the control that
  // has the focus on it; without one, the page's own line (the Advanced
  // page's, or the layout mode's on a page that chooses it), or none.
  void ShowPageHint(ui::HWND page);
  void OnUpdate() override;
  void SetDlgHwnd(ui::HWND window) override { BaseDlg::SetDlgHwnd(window); }
  int CreateControls() override;
  void DestroyControls() override;
  int LoadControls() override;

  void Init(ui::HWND owner, ui::HINSTANCE instance, const SHEETSETTINGS* settings);
  int BuildPageList();
  void MarkReady() { ready_ = true; }
  bool IsUsable() const;
  void SetActivePage(ui::HWND page);
  uint16_t PageIndexOfWindow(ui::HWND window) const;
  uint16_t PageIndexOf(const ui::PROPSHEETPAGEW* record) const;
  int32_t PageTemplateOfWindow(ui::HWND window) const;
  void ShowPageHelp(ui::HWND page);
  uint16_t CustomPaperValue(int which);
  void AttachPreview(ui::HWND frame);
  void DetachWindows();
  int SaveOptions();
  int LoadFromSettings();
  int SaveToSettings();
  void LoadEmulationPage();
  void SaveEmulationPage();
  void ForgetWindow(ui::HWND window);

  // PreviewHost
  uint32_t GetUIFlags() const override { return ui_flags_; }
  ui::HINSTANCE PreviewInstance() const override { return GetInstance(); }
  UiColours* PreviewColours() override { return GetColours(); }
  uint16_t CurrentLayoutModeId() const override;
  void DrawPreview(ui::HWND panel, uint16_t group, uint16_t kind, PreviewDrawRecord* record) override;
  std::u16string PreviewString(uint16_t id, int max_chars) const override;
  ui::HWND FirstPageWindow() const override;
  void OnPreviewAttached() override { OnUpdate(); }

  const SHEETSETTINGS& Current() const { return current_; }
  const SHEETSETTINGS& Saved() const { return saved_; }
  const std::u16string& Title() const { return title_; }
  uint16_t ModelIndex() const { return model_index_; }
  const std::vector<SheetPage>& Pages() const { return pages_; }
  uint16_t CurrentPage() const { return current_page_; }
  MonitorLink& Link() { return link_; }
  SheetLogic& Logic() { return logic_; }
  PreviewPanel& Preview() { return preview_; }
  // The member control of an item (the first bound to it); null for none.
  BaseCtrl* Control(uint16_t item) const;
  // The per-page control of an item on page `index`; null for none.
  BaseCtrl* PageControl(uint16_t item, uint16_t index) const;
  ui::HWND FrameWindow() const { return frame_; }
  ui::HWND OptionPageWindow() const { return option_page_; }

  static ui::INT_PTR PageDlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  static constexpr bool IsOptionPage(uint16_t template_id) {
    return (template_id >= 181 && template_id <= 184) || template_id == 5953;
  }

 private:
  void OnInitPage(ui::HWND window, const ui::PROPSHEETPAGEW* record);
  void OnNotify(ui::HWND window, const ui::NMHDR* header);
  void OnApply(ui::HWND window);
  void MoveTabDialogHook(ui::HWND page);
  void LoadEmulationControlsFrom(const EmulationSettings& values);
  ControlFinder Finder() const;
  void BindPageControls();
  bool SelectMember(uint16_t item);
  void RefreshGroup(uint16_t item);
  bool Checked(uint16_t item) const;
  void SetChecked(uint16_t item, bool on);
  uint16_t ChosenLayoutMode() const;
  void EnsurePreview(ui::HWND window);

  SHEETSETTINGS current_{}, saved_{};
  std::vector<SheetPage> pages_;
  uint16_t current_page_ = 0;
  std::vector<ui::PROPSHEETPAGEW> records_;
  const ui::PROPSHEETHEADERW* header_ = nullptr;
  std::u16string title_, model_name_;
  uint16_t model_index_ = 0;
  uint32_t ui_flags_ = 0;
  char16_t res_file_[29] = {};
  AddPageFn add_page_ = nullptr;
  ui::PROPSHEETUI_INFO* info_ = nullptr;
  bool ready_ = false;
  ui::HWND frame_ = nullptr, current_window_ = nullptr, option_page_ = nullptr;
  // The old shell's tab dialog: the page whose dialog procedure is hooked.
  ui::HWND hooked_page_ = nullptr;
  ui::DLGPROC hooked_proc_ = nullptr;
  bool title_updated_ = false;
  bool making_page_ = false;
  win::Module* preview_module_ = nullptr;
  DrawGPreviewDMProc preview_entry_ = nullptr;
  CapabilitiesDll caps_;
  MonitorLink link_;
  SheetLogic logic_;
  PreviewPanel preview_{*this};
  std::unique_ptr<SheetControls> controls_;
};

// The dialog procedure of every page, for the page records.
inline ui::INT_PTR PageDlgProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  return DocPropertySheet::PageDlgProc(window, msg, wparam, lparam);
}
