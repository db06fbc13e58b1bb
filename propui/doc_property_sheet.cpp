// The document property sheet: construction, the page list, page assembly,
// the binding of its controls and teardown.
#include "propui/doc_property_sheet.h"

#include "comsvc/cs_system.h"
#include "engine/common/per_printer.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "propui/loaded_dll.h"
#include "propui/measure.h"
#include "propui/sheet_controls.h"
#include "propui/sheet_buttons.h"
#include "propui/wnd_object_map.h"

// The base class gets the addresses of the settings, link and capabilities before Init, which
// already builds pages and controls from them. Init calls CreateControls while the object is still
// under construction, so this class's version runs.
DocPropertySheet::DocPropertySheet(ui::HWND owner, ui::HINSTANCE instance, const SHEETSETTINGS* settings,
                                   AddPageFn add_page, ui::PROPSHEETUI_INFO* info)
    : add_page_(add_page), info_(info), link_(u"NewUI", u""), controls_(std::make_unique<SheetControls>()) {
  UseSettings(&current_);
  SetMonitorLink(&link_);
  SetCapabilities(&caps_);
  Init(owner, instance, settings);
}

// Takes things apart in reverse dependency order: the hooked dialog procedure and the preview go
// first, then the preview library, then each page's template and window entry, and only after that
// the controls, pages and link.
DocPropertySheet::~DocPropertySheet() {
  SetClosing();
  DetachWindows();
  if (preview_module_) win::Module::Free(preview_module_);
  preview_module_ = nullptr;
  preview_entry_ = nullptr;
  for (SheetPage& page : pages_) {
    if (page.GetTemplateHandle()) CSFreeResource(page.GetTemplateHandle());
    page.SetTemplateHandle(nullptr);
    ForgetWindow(page.GetPageWindow());
    page.SetPageWindow(nullptr);
  }
  DestroyControls();
  // The records hold pointers into pages_ and to the locked templates, so they mustn't be used
  // once either is gone.
  records_.clear();
  pages_.clear();
  link_.Close();
  SetOwnerWindow(nullptr);
  SetInstance(nullptr);
  DeleteBrushes();
  controls_.reset();
}

void DocPropertySheet::Init(ui::HWND owner, ui::HINSTANCE instance, const SHEETSETTINGS* settings) {
  SetOwnerWindow(owner);
  SetInstance(instance);
  hooked_page_ = current_window_ = frame_ = nullptr;
  hooked_proc_ = nullptr;
  preview_module_ = nullptr;
  preview_entry_ = nullptr;
  current_ = saved_ = SHEETSETTINGS{};
  // Both copies start equal; later changes go to current_, while saved_ keeps what the caller
  // passed in. Null settings leave both zeroed or at their defaults.
  if (settings) current_ = saved_ = *settings;
  ResetColours();

  int32_t status = -1;
  PerPrinter printer(&status, current_.PortName, current_.PrinterName);
  char16_t model[257] = {};
  if (status == 0 && printer.IsValid()) printer.GetInfo(PerPrinter::kModelName, model, 256);
  model_name_ = model;

  if (caps_.IsUsable() && caps_.OpenCapabilities(current_.PrinterName, current_.PortName) == 1) {
    uint16_t index = 0;
    caps_.GetPrinterIndex(&index);
    const uint16_t mode = CapabilitiesDll::ModeFromCode(current_.PrintModeCode, current_.Flag9441 != 0,
                                                        current_.Duplex != 1);
    // On these two models any mode but 399, 398 and 395 is turned into print mode 512 with Duplex
    // 1. Index 24 gets output size 3 and index 289 gets 8. This has to precede CreateControls,
    // which chooses visible items by the print mode, and it leaves saved_ untouched.
    if ((index == 24 || index == 289) && mode != 399 && mode != 398 && mode != 395) {
      current_.ScaleFactor = 6;
      current_.OptionBits &= 3;
      current_.PrintModeCode = 512;
      current_.Duplex = 1;
      current_.OutputPaperSize = index == 24 ? 3 : 8;
    }
    // With no page listed, no controls are made and no settings loaded; IsUsable then reports
    // false and Run answers 2.
    if (BuildPageList()) {
      CreateControls();
      LoadFromSettings();
      LoadEmulationPage();
    }
  }
  // The constructor could only name the link without a model. It is reopened now that the model
  // name has been read.
  link_.Close();
  link_.Open(u"NewUI", model_name_.c_str(), current_.PortName);
  // The preview library is loaded only when the capability flags ask for it. If the load fails,
  // preview_entry_ stays null and DrawPreview does nothing.
  if (ui_flags_ & PreviewPanel::kPreviewFlag) {
    if (win::Ok(win::Module::Load(u"PREVDRAW.DLL", &preview_module_)))
      preview_entry_ = reinterpret_cast<DrawGPreviewDMProc>(preview_module_->Symbol("DrawGPreviewDM"));
    else
      preview_module_ = nullptr;
  }
}

int DocPropertySheet::BuildPageList() {
  pages_.clear();
  title_ = model_name_ + u" - " + kVersion;
  caps_.GetPrinterIndex(&model_index_);
  // One element more than can be filled, all zero, so the count ends at the first zero id: 181,
  // 182, 0 gives two pages.
  uint16_t ids[kMaxTemplates + 1] = {};
  caps_.GetUITemplates(ids, kMaxTemplates);
  uint16_t count = 0;
  while (count < kMaxTemplates && ids[count]) ++count;
  if (count) {
    // Sized once, before any page is initialised. Run stores the addresses of these elements in
    // the page records, so the vector mustn't be resized while a sheet is using them.
    pages_.resize(count);
    for (uint16_t i = 0; i < count; ++i) pages_[i].Init(this, ids[i], i);
    MarkReady();
  }
  // Read here because CreateControls and the preview loading in Init depend on these flags.
  caps_.GetUIFlags(&ui_flags_);
  caps_.GetPrtResFileName(res_file_, 28);
  return count ? 1 : 0;
}

bool DocPropertySheet::IsUsable() const {
  return !pages_.empty() && ready_ && link_.GetHandle() && caps_.IsUsable();
}

ui::INT_PTR DocPropertySheet::Run() {
  records_.assign(pages_.size(), ui::PROPSHEETPAGEW{});
  if (!IsUsable()) return 2;
  for (size_t i = 0; i < pages_.size(); ++i) {
    SheetPage& page = pages_[i];
    // The handle stays with the page, so a second Run doesn't load the template again; the
    // destructor frees it.
    if (!page.GetTemplateHandle()) page.SetTemplateHandle(link_.LoadTemplate(page.GetTemplateId()));
    const void* locked = page.GetTemplateHandle() ? CSLockResource(page.GetTemplateHandle()) : nullptr;
    if (!locked) return 0;
    ui::PROPSHEETPAGEW& r = records_[i];
    r.dwFlags = ui::PSP_DLGINDIRECT | ui::PSP_USEICONID;
    r.hInstance = GetInstance();
    r.pResource = static_cast<const ui::DLGTEMPLATE*>(locked);
    r.pszIcon = ui::MAKEINTRESOURCEW(kPageIcon);
    r.pszTitle = u"";
    r.pfnDlgProc = &DocPropertySheet::PageDlgProc;
    // Carries the page object to the dialog procedure; PageIndexOf casts it back the same way.
    r.lParam = reinterpret_cast<ui::LPARAM>(&page);
  }
  // With a callback the host owns the sheet: pages are only handed over and Run returns at once,
  // so this object has to outlive the host's use of them. A refused page stops the loop and
  // answers 0.
  if (add_page_) {
    for (const ui::PROPSHEETPAGEW& r : records_)
      if (!add_page_(&r, info_)) return 0;
    if (GetOwnerWindow())
      ui::SendMessageW(GetOwnerWindow(), ui::PSM_SETTITLEW, ui::PSH_PROPTITLE,
                       reinterpret_cast<ui::LPARAM>(title_.c_str()));
    return 1;
  }
  ui::PROPSHEETHEADERW header;
  header.dwFlags = ui::PSH_PROPSHEETPAGE;
  header.hwndParent = GetOwnerWindow();
  header.hInstance = GetInstance();
  header.pszCaption = title_.c_str();
  header.nPages = ui::UINT(pages_.size());
  header.nStartPage = current_page_;
  header.ppsp = records_.data();
  // Points to a local variable, hence the reset to null as soon as the sheet has returned.
  header_ = &header;
  ui::INT_PTR result = 0;
  if (GetOSCode() == 310) {
    TabDialogDll tab;
    // A nonzero answer from the tab dialog is turned into -1, so that both branches share one
    // failure value. Any other result, 0 included, makes Run answer 1.
    result = tab.IsUsable() ? (tab.ShowTabDialog(&header) != 0 ? -1 : 0) : -1;
  } else {
    CommCtrlDll comctl;
    result = comctl.IsUsable() ? comctl.ShowPropertySheet(&header) : -1;
  }
  header_ = nullptr;
  return result == -1 ? 0 : 1;
}

int DocPropertySheet::CreateControls() {
  UISETTINGS ui_settings{};
  caps_.GetUISettings(&ui_settings);
  logic_.AttachSheet(&caps_);
  SheetControls& c = *controls_;
  const uint16_t mode_code = current_.PrintModeCode;
  const bool options_shown = (ui_settings.value3 & 0x2) != 0;
  const uint16_t mode = CapabilitiesDll::ModeFromCode(mode_code, current_.Flag9441 != 0, current_.Duplex != 1);
  const auto bindings = SheetBindings();
  // Prepare comes before the rows are bound, and Link after all of them, followed by the controls
  // repeated on each page.
  c.Prepare(&logic_);
  for (size_t row = 0; row < bindings.size(); ++row) {
    const uint16_t item = bindings[row].item;
    int visible = 1, enabled = 1;
    switch (item) {
      case 9145: case 9146: case 9147: case 9148: case 9153: case 9154: case 9155: case 9156:
        visible = enabled = options_shown;
        break;
      // Items 9403 and 9406 are alternatives: print mode code 0 shows 9406, any other code shows
      // 9403.
      case 9403: visible = mode_code != 0; break;
      case 9406: visible = mode_code == 0; break;
      case 9100: visible = GetOSCode() == 400 && !CSIsVersion98(); break;
      case 9422: visible = !(ui_flags_ & PreviewPanel::kPreviewFlag); break;
      case 9015:
        // Needs both the media's flag and the printer's 0x8000 flag; either alone leaves the item
        // hidden.
        visible = CapabilitiesDll::HasFlag8000(logic_.MediaForMode(mode)) && (ui_flags_ & 0x8000);
        break;
      default: break;
    }
    c.Bind(row, this, &logic_, visible, enabled);
  }
  c.Link(&logic_, ui_flags_);
  BindPageControls();
  return 1;
}

void DocPropertySheet::BindPageControls() {
  SheetControls& c = *controls_;
  // Passed on as 0 or 1 for the program image, where the other per-page controls pass a constant
  // 1.
  const int program = current_.ProgramNumber != 0;
  for (uint16_t i = 0; i < pages_.size(); ++i) {
    auto status = std::make_unique<StatusLabel>();
    status->Setup(this, i, kStatusText, 306, 0, 1, 1, nullptr);
    auto line = std::make_unique<LabelCtrl>();
    line->Setup(this, i, kPageLine, 320, 0, 1, 1, nullptr);
    auto status_image = std::make_unique<StatusImage>();
    status_image->Setup(this, i, kStatusImage, 5651, 0, 1, 1, 636);
    auto logo = std::make_unique<ImageCtrl>();
    logo->Setup(this, i, kLogo, 309, 0, 1, 1, 712);
    auto defaults = std::make_unique<RevertUpdateButton>();
    defaults->Setup(this, i, kDefaults, 241, 0, 1, 1);
    auto help = std::make_unique<HelpButton>();
    help->Setup(this, i, kHelp, 53, 0, 1, 1, pages_[i].GetTemplateId());
    auto program_image = std::make_unique<LinkImageCtrl>();
    program_image->Setup(this, i, kProgramImage, 5820, 0, program, 1, 5821);
    // The array numbers must match the order of kItems in PageControl, and each array gets one
    // entry per page so that its position equals the page index.
    c.per_page[0].push_back(std::move(status));
    c.per_page[1].push_back(std::move(line));
    c.per_page[2].push_back(std::move(status_image));
    c.per_page[3].push_back(std::move(logo));
    c.per_page[4].push_back(std::move(defaults));
    c.per_page[5].push_back(std::move(help));
    c.per_page[6].push_back(std::move(program_image));
  }
}

// Empties the per-page arrays from the last page back but keeps controls_ itself, so lookups still
// work and simply find nothing there.
void DocPropertySheet::DestroyControls() {
  if (!controls_) return;
  for (auto& array : controls_->per_page)
    while (!array.empty()) array.pop_back();
}

BaseCtrl* DocPropertySheet::Control(uint16_t item) const { return controls_ ? controls_->Find(item) : nullptr; }

BaseCtrl* DocPropertySheet::PageControl(uint16_t item, uint16_t index) const {
  static constexpr uint16_t kItems[7] = {kStatusText, kPageLine, kStatusImage, kLogo, kDefaults, kHelp, kProgramImage};
  if (!controls_) return nullptr;
  // Position a in kItems is also the array number: kHelp is at 5 and its controls are in
  // per_page[5]. An index past the last page gives null.
  for (int a = 0; a < 7; ++a)
    if (kItems[a] == item && index < controls_->per_page[a].size()) return controls_->per_page[a][index].get();
  return nullptr;
}

void DocPropertySheet::SetActivePage(ui::HWND page) {
  const uint16_t index = PageIndexOfWindow(page);
  // An unknown window gives 0xFFFF, which is beyond any page count, so the current page stays
  // unchanged.
  if (index >= pages_.size()) return;
  current_page_ = index;
  current_window_ = page;
}

uint16_t DocPropertySheet::PageIndexOfWindow(ui::HWND window) const {
  if (pages_.empty()) return 0xFFFF;
  for (const SheetPage& page : pages_)
    if (page.GetPageWindow() == window) return page.GetPageIndex();
  return 0xFFFF;
}

uint16_t DocPropertySheet::PageIndexOf(const ui::PROPSHEETPAGEW* record) const {
  // Valid only for records built by Run, as lParam is taken to be a SheetPage pointer without a
  // check.
  const auto* page = record ? reinterpret_cast<const SheetPage*>(record->lParam) : nullptr;
  return page ? page->GetPageIndex() : 0xFFFF;
}

int32_t DocPropertySheet::PageTemplateOfWindow(ui::HWND window) const {
  // No pages at all gives a value outside the 16-bit id range, distinct from the 0 returned when
  // no page has this window.
  if (pages_.empty()) return -0x10000;
  for (const SheetPage& page : pages_)
    if (page.GetPageWindow() == window) return page.GetTemplateId();
  return 0;
}

uint16_t DocPropertySheet::CustomPaperValue(int which) {
  return which == 0 ? current_.PaperWidthCustom : which == 1 ? current_.PaperHeightCustom : current_.Units;
}

void DocPropertySheet::AttachPreview(ui::HWND frame) {
  if (!frame) return;
  frame_ = frame;
  preview_.Attach(frame);
}

void DocPropertySheet::DetachWindows() {
  // The old procedure is restored only while the window still exists. Clearing both fields
  // afterwards means that a second call, as from the destructor, doesn't restore it again.
  if (hooked_page_ && hooked_proc_ && ui::IsWindow(hooked_page_))
    ui::SetWindowLongPtrW(hooked_page_, ui::DWLP_DLGPROC, reinterpret_cast<ui::LONG_PTR>(hooked_proc_));
  hooked_page_ = nullptr;
  hooked_proc_ = nullptr;
  preview_.Detach();
  frame_ = nullptr;
}

void DocPropertySheet::DrawPreview(ui::HWND panel, uint16_t group, uint16_t kind, PreviewDrawRecord* record) {
  if (preview_entry_) preview_entry_(panel, group, kind, record, &current_);
}

std::u16string DocPropertySheet::PreviewString(uint16_t id, int max_chars) const {
  std::u16string text = link_.LoadString(id);
  // A negative limit means no limit; with a limit of 10, a text of 14 characters loses its last 4.
  if (max_chars >= 0 && text.size() > size_t(max_chars)) text.resize(size_t(max_chars));
  return text;
}

ui::HWND DocPropertySheet::FirstPageWindow() const {
  for (const SheetPage& page : pages_)
    if (page.GetPageWindow()) return page.GetPageWindow();
  return nullptr;
}

void DocPropertySheet::ForgetWindow(ui::HWND window) {
  if (window) DialogWindows().Remove(reinterpret_cast<uintptr_t>(window));
}
