/*
 * Brings up the print assistant for one printer model and keeps its window running. Start settles
 * on the model first, then asks the shared instance table whether a window already serves it; if
 * so it forwards to that window, otherwise it loads the resource module and creates the sheet. The
 * sheet builds its pages from the model's capability data, and on destruction saves its position
 * and gives up its slot in the table. Run hands the loop the sheet that Start made, so Start has
 * to come first.
 */
#include "tools/jobmate/assistant.h"

#include <filesystem>
#include <string>

#include "comsvc/cis_store.h"
#include "comsvc/cs_draw.h"
#include "comsvc/cs_system.h"
#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"
#include "platform/win/identity.h"
#include "platform/win/text.h"
#include "tools/jobmate/lib/assistant_rules.h"
#include "watcher/printers/installed_printers.h"

namespace {

using ui::FALSE;
using ui::TRUE;

constexpr uint16_t kNoModel = 254;
constexpr uint16_t kTitleFormat = 2636, kAboutText = 2588, kClassIcon = 3108;
constexpr ui::UINT_PTR kAboutItem = 101;
constexpr int kDefaultPosition = 100;

// The buffer starts zeroed, so an id without a string gives an empty text; longer strings are cut
// at 255 characters.
std::u16string LoadText(ui::HINSTANCE module, uint16_t id) {
  char16_t text[256] = {};
  ui::LoadStringW(module, id, text, 256);
  return text;
}

// The format's "%s" filled with the text (only that one conversion is
// used by the title).
std::u16string FillFormat(const std::u16string& format, const std::u16string& text) {
  const size_t at = format.find(u"%s");
  if (at == std::u16string::npos) return format;
  // With "Mate for %s" and "C11", at is 9 and the result is "Mate for C11"; a second "%s" would
  // stay as it is.
  return format.substr(0, at) + text + format.substr(at + 2);
}

// A stored "40000" or "-5" gives 100. Text without leading digits, such as "abc", converts to 0,
// which is in range and is returned.
int ReadPosition(DeviceSettings& store, const char16_t* key) {
  char16_t text[16] = {};
  if (store.RetrieveStr(key, text, 16) != 0 || !text[0]) return kDefaultPosition;
  const std::string digits = win::ToUtf8(text);
  char* end = nullptr;
  const long value = std::strtol(digits.c_str(), &end, 10);
  return value < 0 || value > 32767 ? kDefaultPosition : int(value);
}

// The first query supplies the size and the second fills a buffer of that size. A failure on the
// way gives an empty list, which leaves the sheet without pages.
std::vector<PrinterDataPage> PagesOfModel(const std::u16string& printer_text) {
  VPCapabilities* caps = nullptr;
  if (VPCapabilities::VPCapGetPointer(caps, printer_text.c_str(), u"") != 0 || !caps) return {};
  GPDPARAMS params{5, 0, 0, 0};
  if (caps->GetPrinterDataStats(&params) != 0 || params.size == 0) return {};
  std::vector<uint8_t> data(params.size);
  params.offset = 0;
  if (caps->GetPrtData(&params, data.data(), uint32_t(data.size())) != 0) return {};
  return DecodePages(data);
}

}  // namespace

ui::POINT SavedSheetPosition() {
  int32_t status = 0;
  DeviceSettings store(&status, u"Jobmate");
  if (status != 0) return {kDefaultPosition, kDefaultPosition};
  return {ReadPosition(store, u"xPos"), ReadPosition(store, u"yPos")};
}

// ---- AssistantSheet ----

AssistantSheet::AssistantSheet(std::u16string title, std::u16string printer_text, ui::HINSTANCE module,
                               AssistantInstances* instances)
    : sheet::Sheet(kAssistantClass, std::move(title)),
      printerText_(std::move(printer_text)),
      module_(module),
      instances_(instances) {
  for (const PrinterDataPage& record : PagesOfModel(printerText_)) {
    const auto kind = PageOfCaption(record.caption);
    // Records whose caption is not in the page table are skipped, so pages_ can be shorter than
    // the record list.
    if (!kind) continue;
    pages_.push_back(std::make_unique<AssistantPage>(module_, record, *kind, printerText_));
    pages_.back()->SetCaption(LoadText(module_, record.caption));
    // The sheet gets a raw pointer while pages_ keeps ownership; the page objects stay put when
    // the vector grows.
    AddPage(pages_.back().get());
  }
}

AssistantPage* AssistantSheet::Troubleshooting() const {
  for (const auto& p : pages_)
    if (p->Troubleshooting()) return p.get();
  return nullptr;
}

void AssistantSheet::OnCreated() {
  CISErr err = 0;
  CrossInstanceStore handles(&err, u"MateHandle", 0);
  if (err == 0) handles.StoreDWord(printerText_.c_str(), ui::HwndToValue(hwnd()));
  // FALSE asks for this window's own copy of the system menu, which may be changed without
  // touching other windows.
  if (ui::HMENU menu = ui::GetSystemMenu(hwnd(), FALSE)) {
    ui::AppendMenuW(menu, ui::MF_SEPARATOR, 0, nullptr);
    ui::AppendMenuW(menu, ui::MF_STRING, kAboutItem, LoadText(module_, kAboutText).c_str());
  }
}

void AssistantSheet::OnDestroying() {
  // Windows parks a minimised window far off screen, so its rectangle is not worth saving; the
  // last stored position stays.
  if (!ui::IsIconic(hwnd())) {
    ui::RECT r;
    ui::GetWindowRect(hwnd(), &r);
    int32_t status = 0;
    DeviceSettings store(&status, u"Jobmate");
    if (status == 0) {
      store.StoreStr(u"xPos", win::Widen(std::to_string(r.left)).c_str());
      store.StoreStr(u"yPos", win::Widen(std::to_string(r.top)).c_str());
    }
  }
  // This window still holds its slot here, so a count of 1 means it is the last and the section
  // can go. With two assistants open the count is 2 and the other's handle stays. Calling Free
  // first would break this test.
  if (instances_ && instances_->Count() <= 1) {
    CISErr err = 0;
    CrossInstanceStore handles(&err, u"MateHandle", 0);
    if (err == 0) handles.DeleteSection();
  }
  if (instances_) instances_->Free(ui::HwndToValue(hwnd()));
  ui::PostQuitMessage(0);
}

bool AssistantSheet::OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM, ui::LRESULT* result) {
  if (msg == ui::WM_SYSCOMMAND && wparam == kAboutItem) {
    Monitor::MonDoAbout(hwnd(), nullptr, FALSE);
    *result = 0;
    return true;
  }
  if (msg == kRefreshStatusMessage) {
    if (AssistantPage* page = Troubleshooting()) page->Refresh();
    *result = 0;
    return true;
  }
  if (msg == ui::WM_WININICHANGE) {
    if (AssistantPage* page = Troubleshooting()) {
      // The list is rebuilt before Refresh because Refresh takes the printer from the list's
      // selection. The message then goes on to the default handling.
      page->FillPrinterList();
      page->Refresh();
    }
  }
  return false;
}

// ---- Assistant ----

Assistant::Assistant() = default;

Assistant::~Assistant() {
  // The sheet and its pages hold the module's handle for their resources, so they go before the
  // library is unloaded.
  sheet_.reset();
  if (respack_) CSFreeLibrary(respack_);
}

Assistant::Outcome Assistant::Start(std::u16string_view command_line) {
  // The first installed model of the system names the assistant unless the
  // command line names a known one.
  const std::vector<std::u16string> models = SystemModels(SystemDriver::kPrefix);
  printerText_ = models.empty() ? u"CV Brevant C11 Printer" : models.front();

  char16_t driver_dir[256] = {};
  if (CSGetPrinterDriverDir(driver_dir, 256) == 0) {
    // The error code form does not throw; if the directory cannot be changed, the start goes on
    // from the current one.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::path(win::ToUtf8(driver_dir)), ignored);
  }
  if (!instances_.Valid()) return Outcome::kFailed;
  // Slots of vanished windows go before the search below, or a stale one could match the model and
  // no sheet would be shown.
  instances_.DropDeadSlots([](uint32_t window) { return ui::IsWindow(ui::HwndFromValue(window)) != 0; });

  const AssistantCommand command = ParseAssistantCommand(command_line);
  const uint16_t named = Monitor::MonGetPrinterIndexAndCVC(command.model.c_str(), nullptr, 0);
  if (!command.model.empty() && named != kNoModel) {
    // Display names are strings numbered from 528 by model index, so index 3 reads string 531. The
    // name replaces whatever spelling the command line used.
    char16_t display[32] = {};
    Monitor::MonResourceString(528 + named, display, 32);
    printerText_ = display;
    model_ = named;
  } else {
    model_ = Monitor::MonGetPrinterIndexAndCVC(printerText_.c_str(), nullptr, 0);
  }

  if (const int slot = instances_.Find(model_); slot >= 0) {
    instances_.SetRequest(slot);
    const ui::HWND first = ui::HwndFromValue(instances_.Read(slot).window);
    if (ui::IsWindow(first)) CSBringToForeground(first, 0);
    return Outcome::kForwarded;
  }

  // Loaded only once a new sheet is certain to be needed; the destructor unloads it, also after a
  // later failure.
  if (CSLoadLibrary(u"RESPACK.DLL", &respack_) != 0) return Outcome::kFailed;
  const ui::HINSTANCE module = respack_;
  const std::u16string title = FillFormat(LoadText(module, kTitleFormat), printerText_) + u" - " + u"v11.0";
  if (!sheet::Sheet::RegisterSheetClass(nullptr, kAssistantClass, ui::LoadIconW(module, ui::MAKEINTRESOURCEW(kClassIcon)),
                                        0))
    return Outcome::kFailed;
  sheet_ = std::make_unique<AssistantSheet>(title, printerText_, module, &instances_);
  const ui::POINT at = SavedSheetPosition();
  if (!sheet_->Create(at.x, at.y, command.minimised)) return Outcome::kFailed;
  // The slot is taken only now because it records the window handle, which exists after Create.
  // OnDestroying frees it by the same handle.
  instances_.Take(ui::HwndToValue(sheet_->hwnd()), model_, win::EqualsNoCase(win::UserName(), u"SYSTEM"));
  return Outcome::kShown;
}

int Assistant::Run() { return sheet::RunMessageLoop(sheet_.get()); }
