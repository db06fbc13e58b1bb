/*
 * Shows the system and driver sections of the configuration file as the two pages of a sheet. Each
 * page writes its section when constructed and reads it back from the file when its dialog is
 * initialised, so the list shows what was stored and not the facts in memory. OpenViewer registers
 * the window class, constructs the sheet with its pages and then creates the window, in that
 * order. The sheet owns the pages, and its destruction posts the quit message that ends the
 * message loop.
 */
#include "tools/confview/config_viewer.h"

#include <algorithm>
#include <cstring>

#include "comsvc/cis_store.h"
#include "monitor/monitor.h"
#include "platform/spooler/enum_calls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/menu.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/window.h"

namespace {

using ui::FALSE;
using ui::TRUE;

constexpr uint16_t kTemplate = 5050, kSystemCaption = 3440, kDriverCaption = 3441;
constexpr uint16_t kRestoreText = 2590, kMinimiseText = 2589, kAboutText = 2588;
constexpr uint16_t kIcon = 5053, kLogoBitmap = 711;
constexpr ui::UINT_PTR kAboutItem = 101;
constexpr ui::UINT kSetHorizontalExtent = 0x0194;  // LB_SETHORIZONTALEXTENT
constexpr ui::UINT kFirstTabStop = 25;
constexpr int kSheetX = 80, kSheetY = 80;

// The buffer starts zeroed, so a text that cannot be loaded comes back empty. Longer texts are cut
// at 255 characters.
std::u16string LoadText(ui::HINSTANCE module, uint16_t id) {
  char16_t text[256] = {};
  ui::LoadStringW(module, id, text, 256);
  return text;
}

std::u16string DefaultDevice() {
  char16_t device[261] = {};
  CISGetProfileString(u"windows", u"device", u"", device, 261);
  return device;
}

}  // namespace

std::vector<ListedPrinter> InstalledPrinters() {
  constexpr uint32_t kFlags = spl::PRINTER_ENUM_LOCAL | spl::PRINTER_ENUM_CONNECTIONS;
  uint32_t needed = 0, count = 0;
  // This first call has no buffer and only learns the size in bytes; the second call below fills a
  // buffer of that size.
  spl::EnumPrintersW(kFlags, nullptr, 2, nullptr, 0, &needed, &count);
  // Eight-byte elements align the buffer for the structures laid over it. The size is rounded up:
  // 100 bytes take 13 elements, which is 104 bytes.
  std::vector<uint64_t> buffer(needed / 8 + 1);
  auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  std::vector<ListedPrinter> printers;
  // No printers and a failed second call both give an empty list.
  if (!needed || !spl::EnumPrintersW(kFlags, nullptr, 2, bytes, needed, &needed, &count)) return printers;
  const auto* info = reinterpret_cast<const spl::PRINTER_INFO_2W*>(bytes);
  // Text fields may be null, which a string cannot be built from. The texts are copied because the
  // pointers lead into the buffer, which ends with this function.
  auto text = [](const char16_t* s) { return s ? std::u16string(s) : std::u16string(); };
  for (uint32_t i = 0; i < count; ++i)
    printers.push_back({text(info[i].pPrinterName), text(info[i].pPrintProcessor), text(info[i].pPortName)});
  return printers;
}

// ---- ConfigPage ----

ConfigPage::ConfigPage(ui::HINSTANCE module, std::u16string caption, const char16_t* section,
                       const IniEntries& entries)
    : sheet::Page(module, kTemplate, std::move(caption)), module_(module), section_(section) {
  // Writing here puts the section in the file before OnInit lists it. Only the pointer to the
  // section's name is kept, so the name must outlive the page, as the section constants do.
  RewriteSection(section_, entries);
}

void ConfigPage::OnInit() {
  const ui::HWND list = ui::GetDlgItem(hwnd(), kList);
  ui::UINT stop = kFirstTabStop;
  // This stop is provisional; the final one depends on the longest prefix and is set after the
  // lines are added.
  ui::SendMessageW(list, ui::LB_SETTABSTOPS, 1, reinterpret_cast<ui::LPARAM>(&stop));
  listing_ = ListSection(section_);
  // Each line widens the list's scrolling extent when it is wider.
  ui::HDC dc = ui::GetDC(list);
  // The text has to be measured in the list's own font, because a fresh device context holds a
  // different one.
  ui::HGDIOBJ old = ui::SelectObject(dc, reinterpret_cast<ui::HFONT>(ui::SendMessageW(list, ui::WM_GETFONT, 0, 0)));
  ui::TEXTMETRICW tm{};
  ui::GetTextMetricsW(dc, &tm);
  int extent = 0;
  for (const std::u16string& line : listing_.lines) {
    ui::SendMessageW(list, ui::LB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(line.c_str()));
    ui::SIZE size{};
    ui::GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &size);
    extent = std::max(extent, int(size.cx + tm.tmAveCharWidth));
  }
  ui::SelectObject(dc, old);
  ui::ReleaseDC(list, dc);
  // A list box does not work out its scrolling width from its strings, so the widest line has to
  // be told to it.
  ui::SendMessageW(list, kSetHorizontalExtent, ui::WPARAM(extent), 0);
  // Tab stops count in dialog units, four to an average character, and the low word is that
  // character's width in pixels. With a width of 8 and a longest prefix of 20 the stop is 20 * 8 /
  // 2 = 80 units, which is 20 characters.
  stop = ui::UINT(listing_.longestPrefix * ui::LOWORD(uintptr_t(ui::GetDialogBaseUnits())) / 2);
  ui::SendMessageW(list, ui::LB_SETTABSTOPS, 1, reinterpret_cast<ui::LPARAM>(&stop));

  logo_ = std::make_unique<sheet::ImageButton>(sheet::ImageButton::Kind::kBitmap, kLogoBitmap);
  logo_->Attach(hwnd(), kLogo, module_);
}

bool ConfigPage::OnCommand(int id, int code, ui::HWND) {
  if (id != kPrint || code != ui::BN_CLICKED) return false;
  PrintConfigFile();
  return true;
}

bool ConfigPage::OnDrawItem(const ui::DRAWITEMSTRUCT& item) {
  // The logo exists only once OnInit has run; a draw request before that is left unhandled.
  if (int(item.CtlID) != kLogo || !logo_) return false;
  logo_->Draw(item, true);
  return true;
}

// ---- ConfigSheet ----

bool RegisterViewerClass(ui::HINSTANCE module) {
  return sheet::Sheet::RegisterSheetClass(nullptr, kViewerClass, ui::LoadIconW(module, ui::MAKEINTRESOURCEW(kIcon)),
                                          30, ui::COLOR_WINDOW);
}

ConfigSheet::ConfigSheet(ui::HINSTANCE module, const SystemFacts& facts)
    : sheet::Sheet(kViewerClass, u"CV Brevant Info"), module_(module) {
  // The order matters: SystemPage() and DriverPage() take the pages by index 0 and 1.
  pages_.push_back(std::make_unique<ConfigPage>(module, LoadText(module, kSystemCaption), kSystemSection,
                                                SystemInformation(facts)));
  pages_.push_back(std::make_unique<ConfigPage>(module, LoadText(module, kDriverCaption), kDriverSection,
                                                DriverInformation(DefaultDevice(), InstalledPrinters())));
  for (auto& p : pages_) AddPage(p.get());
}

void ConfigSheet::OnCreated() {
  ui::HMENU menu = ui::GetSystemMenu(hwnd(), FALSE);
  if (!menu) return;
  ui::InsertMenuW(menu, 0, ui::MF_BYPOSITION | ui::MF_STRING, ui::SC_RESTORE, LoadText(module_, kRestoreText).c_str());
  // Position 2 counts the Restore item just inserted, so this item lands behind the one that stood
  // first before.
  ui::InsertMenuW(menu, 2, ui::MF_BYPOSITION | ui::MF_STRING, ui::SC_MINIMIZE, LoadText(module_, kMinimiseText).c_str());
  ui::AppendMenuW(menu, ui::MF_SEPARATOR, 0, nullptr);
  ui::AppendMenuW(menu, ui::MF_STRING, kAboutItem, LoadText(module_, kAboutText).c_str());
}

void ConfigSheet::OnDestroying() { ui::PostQuitMessage(0); }

bool ConfigSheet::OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM, ui::LRESULT* result) {
  // The system's own commands start at 0xF000, so the value 101 cannot collide with them. They all
  // return false here.
  if (msg != ui::WM_SYSCOMMAND || wparam != kAboutItem) return false;
  Monitor::MonDoAbout(hwnd(), nullptr, FALSE);
  *result = 0;
  return true;
}

std::unique_ptr<ConfigSheet> OpenViewer(ui::HINSTANCE module, const SystemFacts& facts) {
  if (!RegisterViewerClass(module)) return nullptr;
  auto sheet = std::make_unique<ConfigSheet>(module, facts);
  // The constructor has already rewritten both sections by now, so the file is updated even when
  // the window cannot be made.
  if (!sheet->Create(kSheetX, kSheetY, false)) return nullptr;
  return sheet;
}
