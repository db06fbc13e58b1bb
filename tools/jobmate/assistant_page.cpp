/*
 * Runs one page of the assistant, from filling its dialog controls out of a decoded record to
 * starting the help topic a user clicks. OnInit sets texts, pictures and topic buttons, then
 * FillPrinterList picks a printer and port, which RunTopic later passes on. On the troubleshooting
 * page Refresh turns that printer's state into the lit_ flags, and the drawing and hover code read
 * those flags. Labels, images and indicators are tied together by control id: the same offset from
 * each first id means the same topic.
 */
#include "tools/jobmate/assistant_page.h"

#include "comsvc/cis_store.h"
#include "comsvc/cs_module.h"
#include "engine/common/settings_store.h"
#include "monitor/monitor.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/styles.h"
#include "platform/ui/window.h"
#include "tools/jobmate/lib/assistant_rules.h"
#include "tools/jobmate/lib/printer_status.h"
#include "watcher/printers/comma_list.h"
#include "watcher/printers/installed_printers.h"

namespace {

using ui::FALSE;
using ui::TRUE;

constexpr uint16_t kPicturePage = 3011;  // double-clicking its picture starts CVKINFO
constexpr int kPicture = 3020, kLogo = 3101, kClose = 725;
constexpr int kTexts[] = {3021, 3026, 3016};
constexpr int kStatusControls[] = {3021, 3023, 3024};
constexpr int kOtherText = 3026;
// Where the printer list stands, the printer named when there is nothing
// to choose from, and the words for a model with no printer.
constexpr int kOnlyPrinter = 3024;
constexpr uint16_t kNoPrinterText = 2573;
constexpr uint16_t kLogoBitmap = 711, kIndicatorBitmap = 3109;
constexpr uint16_t kCableHelpTopic = 582, kPenHelpTopic = 583;
constexpr int kCableIndicator = 3141, kPenIndicator = 3146;
constexpr uint16_t kTopicCursor = 3107;
constexpr ui::COLORREF kLightGrey = 0xC0C0C0;  // the dialogs' background, (192, 192, 192)

// A control the dialog lacks is passed over, so callers can name ids without checking.
void Show(ui::HWND dialog, int id, bool shown) {
  if (ui::HWND w = ui::GetDlgItem(dialog, id)) ui::ShowWindow(w, shown ? ui::SW_SHOW : ui::SW_HIDE);
}

// Gives an empty text when the store cannot be opened; the caller then finds no saved choice.
std::u16string ReadJobmate(const char16_t* key) {
  int32_t status = 0;
  DriverSettings store(&status, u"Jobmate");
  char16_t text[261] = {};
  if (status == 0) store.RetrieveStr(key, text, 261);
  return text;
}

}  // namespace

AssistantPage::AssistantPage(ui::HINSTANCE module, const PrinterDataPage& record, const PageKind& kind,
                             const std::u16string& printer_text)
    : sheet::Page(module, 3015, {}), module_(module), record_(record), kind_(kind), printerText_(printer_text) {}

// The page owns these three GDI objects. Controls and device contexts only borrow them.
AssistantPage::~AssistantPage() {
  if (font_) ui::DeleteObject(font_);
  if (indicator_) ui::DeleteObject(indicator_);
  if (background_) ui::DeleteObject(background_);
}

std::u16string AssistantPage::String(uint16_t id) const {
  char16_t text[512] = {};
  ui::LoadStringW(module_, id, text, 512);
  return text;
}

void AssistantPage::OnInit() {
  const ui::HWND page = hwnd();
  // Every control in the dialog font's normal weight.
  if (auto dialog_font = reinterpret_cast<ui::HFONT>(ui::SendMessageW(page, ui::WM_GETFONT, 0, 0))) {
    ui::LOGFONTW lf{};
    ui::GetObjectW(dialog_font, sizeof lf, &lf);
    // Only the weight changes (400 is normal); face and size stay those of the dialog. The
    // controls do not copy the font, so font_ is kept as a member for as long as they may use it.
    lf.lfWeight = 400;
    font_ = ui::CreateFontIndirectW(&lf);
    for (ui::HWND c = ui::GetWindow(page, ui::GW_CHILD); c; c = ui::GetWindow(c, ui::GW_HWNDNEXT))
      ui::SendMessageW(c, ui::WM_SETFONT, reinterpret_cast<ui::WPARAM>(font_), FALSE);
  }
  // Both controls get the same text, but only one is seen: with flag bit 0 set 3021 shows and 3026
  // hides, otherwise the other way round.
  ui::SetDlgItemTextW(page, kTexts[0], String(kind_.statusText).c_str());
  ui::SetDlgItemTextW(page, kTexts[1], String(kind_.statusText).c_str());
  ui::SetDlgItemTextW(page, kTexts[2], String(kind_.infoText).c_str());
  const bool status = record_.flags & 1;
  for (int id : kStatusControls) Show(page, id, status);
  Show(page, kOtherText, !status);
  // The list stays hidden unless FillPrinterList finds a real choice on the troubleshooting page.
  Show(page, kList, false);

  picture_ = std::make_unique<sheet::ImageButton>(sheet::ImageButton::Kind::kBitmap, record_.icon, 0, true);
  picture_->Attach(page, kPicture, module_);
  logo_ = std::make_unique<sheet::ImageButton>(sheet::ImageButton::Kind::kBitmap, kLogoBitmap);
  logo_->Attach(page, kLogo, module_);
  indicator_ = ui::LoadBitmapW(module_, ui::MAKEINTRESOURCEW(kIndicatorBitmap));
  // Topic 2, for example, has label 3122, image 3132 and indicator 3143. A button object is made
  // even for a topic without a title, so that an index into topicButtons_ is also the topic's
  // index; the controls of such a topic are just hidden.
  for (int i = 0; i < kLabelledTopics; ++i) {
    const AssistantTopic& t = record_.topics[size_t(i)];
    auto button =
        std::make_unique<sheet::ImageButton>(sheet::ImageButton::Kind::kBitmap, t.image, kFirstLabel + i, true);
    button->Attach(page, kFirstImage + i, module_);
    topicButtons_.push_back(std::move(button));
    ui::SetDlgItemTextW(page, kFirstLabel + i, t.title ? String(t.title).c_str() : u"");
    for (int id : {kFirstLabel + i, kFirstImage + i, kFirstIndicator + i}) Show(page, id, t.title != 0);
  }
  // The eighth topic has a button with text only, without image or indicator, and so is set up
  // outside the loop.
  const AssistantTopic& last = record_.topics[kLabelledTopics];
  ui::SetDlgItemTextW(page, kLastTopicButton, last.title ? String(last.title).c_str() : u"");
  Show(page, kLastTopicButton, last.title != 0);

  // Done on every page, since topics on the other pages also use printer_ and port_. It has to
  // come before Refresh, which reads the printer's state by those two.
  FillPrinterList();
  if (Troubleshooting()) Refresh();
}

void AssistantPage::FillPrinterList() {
  CISStringList names, ports;
  GetPrintersOfModel(printerText_.c_str(), &names, &ports);
  std::vector<std::u16string> entries;
  // Names and ports are parallel lists counted from 1; the smaller count guards against a name
  // without its ports. A printer "C11" with ports "LPT1,LPT2" becomes two entries, "C11, LPT1" and
  // "C11, LPT2".
  const uint8_t n = std::min(names.Count(), ports.Count());
  for (uint8_t i = 1; i <= n; ++i)
    for (uint32_t j = 1; j <= CountTokens(ports.Find(i)); ++j)
      entries.push_back(ListEntry(names.Find(i), NthToken(ports.Find(i), j)));
  char16_t device[261] = {};
  CISGetProfileString(u"windows", u"device", u"", device, 261);
  // The choice saved last time wins, then the Windows default printer, then the first entry. With
  // nothing saved the first candidate is just ", ", which matches no entry that has a printer
  // name.
  const int chosen =
      ChooseEntry(entries, ListEntry(ReadJobmate(u"Printer"), ReadJobmate(u"Port")), DefaultPrinterEntry(device));
  // Without entries both members keep their earlier values; the port starts out as LPT1.
  if (chosen >= 0) SplitListEntry(entries[size_t(chosen)], &printer_, &port_);
  if (!Troubleshooting()) return;
  const ui::HWND list = ui::GetDlgItem(hwnd(), kList);
  ui::SendMessageW(list, ui::CB_RESETCONTENT, 0, 0);
  for (const auto& e : entries) ui::SendMessageW(list, ui::CB_ADDSTRING, 0, reinterpret_cast<ui::LPARAM>(e.c_str()));
  // An index of -1 clears the combo box's selection.
  ui::SendMessageW(list, ui::CB_SETCURSEL, chosen >= 0 ? ui::WPARAM(chosen) : ui::WPARAM(-1), 0);
  const bool choice = entries.size() >= 2;
  Show(hwnd(), kList, choice);
  // With one printer or none there is nothing to choose: the page names the
  // printer it speaks of in the list's place.
  const std::u16string only = entries.size() == 1 ? entries[0] : String(kNoPrinterText);
  ui::SetDlgItemTextW(hwnd(), kOnlyPrinter, choice ? u"" : only.c_str());
  // Control 3024 is one of the status controls, so it must stay hidden on a page without flag bit
  // 0, even when there is no list to show.
  Show(hwnd(), kOnlyPrinter, !choice && (record_.flags & 1));
}

// The entry's text is read back from the combo box and split into printer_ and port_. With nothing
// selected, or an empty entry, both keep their values.
void AssistantPage::TakeListChoice() {
  const ui::HWND list = ui::GetDlgItem(hwnd(), kList);
  const auto at = ui::SendMessageW(list, ui::CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  const auto length = ui::SendMessageW(list, ui::CB_GETLBTEXTLEN, ui::WPARAM(at), 0);
  if (length <= 0) return;
  // The extra character is room for the terminator that CB_GETLBTEXT writes; it is cut off again
  // afterwards.
  std::u16string entry(size_t(length) + 1, u'\0');
  ui::SendMessageW(list, ui::CB_GETLBTEXT, ui::WPARAM(at), reinterpret_cast<ui::LPARAM>(entry.data()));
  entry.resize(size_t(length));
  SplitListEntry(entry, &printer_, &port_);
}

void AssistantPage::Refresh() {
  // Cleared before anything can fail, so a failed read does not leave the previous printer's flags
  // in place.
  lit_ = {};
  TakeListChoice();
  IndicatorFacts facts;
  switch (ReadIndicatorFacts(printer_, port_, &facts)) {
    case StatusRead::kNoCommonStore:
      ui::MessageBoxW(hwnd(), u"Coluld not create a CIS object", u"Error", ui::MB_OK);
      return;
    case StatusRead::kNoPrinterStore:
      ui::MessageBoxW(hwnd(), u"Could not create a CIS object", u"Error", ui::MB_OK);
      return;
    case StatusRead::kOk:
      break;
  }
  directPort_ = facts.directPort;
  lit_ = Indicators(record_, facts);
  // The indicators are drawn from lit_ only when painted, so new flags need a repaint to be seen.
  ui::InvalidateRect(hwnd(), nullptr, TRUE);
}

void AssistantPage::RunTopic(size_t i) {
  const AssistantTopic& t = record_.topics[i];
  if (t.link == 0) {
    ui::MessageBoxW(hwnd(), u"No Help available yet in this topic", printerText_.c_str(), ui::MB_OK);
    return;
  }
  // Picks up the current selection first, so that the topic runs for the printer the user sees in
  // the list.
  if (Troubleshooting()) TakeListChoice();
  // The link code decides whether the topic gets the model's text or the selected printer, or
  // whether a port that prints to a file rules it out.
  const TopicRun run = PrinterForTopic(t.link, printerText_, printer_, port_);
  const ui::HWND owner = sheet() ? sheet()->hwnd() : hwnd();
  if (run.showFileMessage) {
    // The pointer argument carries the number 1151 rather than the address of a text.
    Monitor::MonDoMessage(owner, printerText_.c_str(), reinterpret_cast<const char16_t*>(uintptr_t{1151}),
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
    return;
  }
  Monitor::MonDoLink(owner, t.link, run.printer.c_str(), port_.c_str());
}

bool AssistantPage::OnCommand(int id, int code, ui::HWND) {
  if (id >= kFirstImage && id < kFirstImage + kLabelledTopics && code == ui::BN_CLICKED)
    return topicButtons_[size_t(id - kFirstImage)]->PassClick();
  if (id >= kFirstLabel && id < kFirstLabel + kLabelledTopics && code == ui::BN_CLICKED) {
    RunTopic(size_t(id - kFirstLabel));
    return true;
  }
  if (id == kLastTopicButton && code == ui::BN_CLICKED) {
    RunTopic(kLabelledTopics);
    return true;
  }
  if (id == kList && code == ui::CBN_SELCHANGE) {
    Refresh();
    return true;
  }
  if (id == kPicture && code == ui::BN_DOUBLECLICKED && kind_.page == kPicturePage) {
    // An outside program: started when it is installed, else nothing.
    CSCreateProcess({u"CVKINFO"}, ui::SW_SHOWNORMAL, 0);
    return true;
  }
  if (id == kClose && code == ui::BN_CLICKED) {
    // Posted rather than sent, so this handler returns before the sheet starts to close and take
    // the page down.
    if (sheet()) ui::PostMessageW(sheet()->hwnd(), ui::WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

void AssistantPage::DrawLabel(const ui::DRAWITEMSTRUCT& item) const {
  // A copy, because the text rectangle is narrowed below while the focus rectangle uses the full
  // item.
  ui::RECT r = item.rcItem;
  ui::FillRect(item.hDC, &r, ui::GetSysColorBrush(ui::COLOR_BTNFACE));
  const std::u16string text = ui::GetWindowText(item.hwndItem);
  ui::SetBkMode(item.hDC, ui::TRANSPARENT);
  ui::SetTextColor(item.hDC, ui::GetSysColor(ui::COLOR_BTNTEXT));
  ui::HGDIOBJ old = font_ ? ui::SelectObject(item.hDC, font_) : nullptr;
  // The text starts at the side of its picture: at the left when the
  // picture lies left of the label, else at the right.
  bool picture_left = true;
  const int id = int(item.CtlID);
  if (id >= kFirstLabel && id < kFirstLabel + kLabelledTopics) {
    ui::RECT label{}, picture{};
    // The same offset leads from label to image, so label 3122 looks at image 3132. The last
    // topic's button has no image and keeps the left alignment.
    const ui::HWND image = ui::GetDlgItem(hwnd(), kFirstImage + (id - kFirstLabel));
    if (image && ui::GetWindowRect(item.hwndItem, &label) && ui::GetWindowRect(image, &picture))
      picture_left = picture.left < label.left;
  }
  if (picture_left)
    r.left += 4;
  else
    r.right -= 4;
  ui::DrawTextW(item.hDC, text.c_str(), int(text.size()), &r,
                (picture_left ? ui::DT_LEFT : ui::DT_RIGHT) | ui::DT_VCENTER | ui::DT_SINGLELINE);
  // The old font goes back so that the caller's device context does not keep font_ selected.
  if (old) ui::SelectObject(item.hDC, old);
  if (item.itemState & ui::ODS_FOCUS) ui::DrawFocusRect(item.hDC, &item.rcItem);
}

void AssistantPage::DrawIndicator(const ui::DRAWITEMSTRUCT& item, bool lit) const {
  // The background is painted even for an unlit indicator, which is what wipes a mark drawn
  // earlier.
  ui::FillRect(item.hDC, &item.rcItem, ui::GetSysColorBrush(ui::COLOR_BTNFACE));
  if (!lit || !indicator_) return;
  ui::HDC memory = ui::CreateCompatibleDC(item.hDC);
  ui::HGDIOBJ old = ui::SelectObject(memory, indicator_);
  ui::BITMAP bm{};
  ui::GetObjectW(indicator_, sizeof bm, &bm);
  ui::BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, bm.bmWidth, bm.bmHeight, memory, 0, 0, ui::SRCCOPY);
  // A bitmap can be selected into only one device context at a time, and all indicators share this
  // one, so it is released before the context is deleted.
  ui::SelectObject(memory, old);
  ui::DeleteDC(memory);
}

bool AssistantPage::OnDrawItem(const ui::DRAWITEMSTRUCT& item) {
  const int id = int(item.CtlID);
  if (id == kPicture) return picture_->Draw(item), true;
  if (id == kLogo) return logo_->Draw(item, true), true;
  if (id >= kFirstImage && id < kFirstImage + kLabelledTopics) {
    // The topic's picture gets the same flag as its indicator, so both change together.
    topicButtons_[size_t(id - kFirstImage)]->Draw(item, lit_[size_t(id - kFirstImage)]);
    return true;
  }
  if ((id >= kFirstLabel && id < kFirstLabel + kLabelledTopics) || id == kLastTopicButton) return DrawLabel(item), true;
  if (id >= kFirstIndicator && id < kFirstIndicator + kLabelledTopics) {
    DrawIndicator(item, lit_[size_t(id - kFirstIndicator)]);
    return true;
  }
  return false;
}

// Offers context help for the two indicators that have a topic, and only while they are lit.
// Control 3141 reads lit_[0] and 3146 reads lit_[5], so the record has to keep those topics in
// these places.
void AssistantPage::HoverIndicator(int control) {
  if (control != kCableIndicator && control != kPenIndicator) return;
  if (!lit_[size_t(control - kFirstIndicator)]) return;
  Monitor::MonDoContextLink(hwnd(), uint16_t(control), control == kCableIndicator ? kCableHelpTopic : kPenHelpTopic, 8,
                            printerText_.c_str(), port_.c_str());
}

bool AssistantPage::TopicControl(ui::HWND control) const {
  // A null control gives id 0, which lies outside all the ranges tested.
  const int id = control ? ui::GetDlgCtrlID(control) : 0;
  return (id >= kFirstLabel && id < kFirstLabel + kLabelledTopics) ||
         (id >= kFirstImage && id < kFirstImage + kLabelledTopics) || id == kLastTopicButton;
}

bool AssistantPage::OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::INT_PTR* result) {
  if (msg == ui::WM_CTLCOLORDLG || msg == ui::WM_CTLCOLORSTATIC) {
    // Made on first use and kept, since these messages come with every repaint. The returned brush
    // fills the background, and the colour set on the device context fills behind the text to
    // match.
    if (!background_) background_ = ui::CreateSolidBrush(kLightGrey);
    ui::SetBkColor(reinterpret_cast<ui::HDC>(wparam), kLightGrey);
    *result = reinterpret_cast<ui::INT_PTR>(background_);
    return true;
  }
  if (msg == ui::WM_SETCURSOR) {
    if (!TopicControl(reinterpret_cast<ui::HWND>(wparam))) return false;
    ui::SetCursor(ui::LoadCursorW(module_, ui::MAKEINTRESOURCEW(kTopicCursor)));
    *result = TRUE;
    return true;
  }
  if (msg != ui::WM_MOUSEMOVE) return false;
  const ui::POINT at{ui::GET_X_LPARAM(lparam), ui::GET_Y_LPARAM(lparam)};
  // ChildWindowFromPoint gives the page itself where no child lies and null outside it; neither is
  // an indicator.
  if (ui::HWND child = ui::ChildWindowFromPoint(hwnd(), at); child && child != hwnd())
    HoverIndicator(ui::GetDlgCtrlID(child));
  return false;
}

void AssistantPage::OnDestroy() {
  // Only the troubleshooting page has the list, so only its choice is saved; another page could
  // overwrite it with the printer it picked at its start. FillPrinterList reads both values back
  // next time.
  if (!Troubleshooting()) return;
  int32_t status = 0;
  DriverSettings store(&status, u"Jobmate");
  if (status != 0) return;
  store.StoreStr(u"Printer", printer_.c_str());
  store.StoreStr(u"Port", port_.c_str());
}
