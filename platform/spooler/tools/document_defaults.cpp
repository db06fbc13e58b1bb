// prnadmin properties: the printer's document defaults set on its driver's
// document sheet, as a person sets them from the printer folder. The sheet
// is opened through DocumentPropertiesW; each choice is made on it as a
// person's click, choice of a list entry or typing would make it; the sheet
// is drawn to a PNG, OK is pressed and the device mode it gives is stored
// as the printer's own (SetPrinterW level 2), which the device modes that
// applications get from the driver start from.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/spooler/document_properties.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/tools/prnadmin_commands.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messages.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"
#include "platform/win/text.h"
#include "platform/win/write_problem.h"

namespace prnadmin {

namespace {

// The sheet's controls that the choices reach.
enum : int {
  kPortrait = 400,
  kLandscape = 401,
  kNormal = 370,
  kBest = 371,
  kDraft = 372,
  kCopies = 312,
  kCollate = 310,
  kMedia = 305,
};

ui::HWND CurrentPage(ui::HWND frame) {
  return reinterpret_cast<ui::HWND>(ui::SendMessageW(frame, ui::PSM_GETCURRENTPAGEHWND, 0, 0));
}

// The page that holds the control, made the current one, as a person looks
// through the tabs for it; null when no page has it shown.
ui::HWND FindControl(ui::HWND frame, int id) {
  if (ui::HWND here = ui::GetDlgItem(CurrentPage(frame), id); here && ui::IsWindowVisible(here)) return here;
  const int tabs = int(ui::SendMessageW(ui::GetDlgItem(frame, ui::kSheetTabId), ui::TCM_GETITEMCOUNT, 0, 0));
  for (int tab = 0; tab < tabs; ++tab) {
    ui::test::SelectTab(frame, tab);
    if (ui::HWND c = ui::GetDlgItem(CurrentPage(frame), id); c && ui::IsWindowVisible(c)) return c;
  }
  return nullptr;
}

std::string Narrow(const std::u16string& s) { return win::ToUtf8(s); }

// One choice made on the sheet; false with *why when the sheet has no
// control for it or does not take it.
class Chooser {
 public:
  explicit Chooser(ui::HWND frame) : frame_(frame) {}

  bool Radio(int id, const std::string& what, std::string* why) {
    ui::HWND c = Usable(id, what, why);
    if (!c) return false;
    ui::test::Click(c, 2, 2);
    // A picture button the sheet draws itself keeps its state in the sheet,
    // not in the button's check.
    const bool own = (uint32_t(ui::GetWindowLongW(c, ui::GWL_STYLE)) & ui::BS_TYPEMASK) == ui::BS_OWNERDRAW;
    if (!own && ui::SendMessageW(c, ui::BM_GETCHECK, 0, 0) != ui::BST_CHECKED) return Refused(what, why);
    return true;
  }

  bool Check(int id, bool on, const std::string& what, std::string* why) {
    ui::HWND c = Usable(id, what, why);
    if (!c) return false;
    if ((ui::SendMessageW(c, ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED) != on) ui::test::Click(c, 2, 2);
    if ((ui::SendMessageW(c, ui::BM_GETCHECK, 0, 0) == ui::BST_CHECKED) != on) return Refused(what, why);
    return true;
  }

  bool Type(int id, const std::u16string& text, const std::string& what, std::string* why) {
    ui::HWND c = Usable(id, what, why);
    if (!c) return false;
    ui::SetFocus(c);
    ui::SendMessageW(c, ui::EM_SETSEL, 0, -1);
    ui::test::Type(c, text);
    if (ui::GetWindowText(c) != text) return Refused(what, why);
    return true;
  }

  // The list entry whose text begins with `start`, without regard to case.
  bool Entry(int id, const std::u16string& start, const std::string& what, std::string* why) {
    ui::HWND c = Usable(id, what, why);
    if (!c) return false;
    const int count = int(ui::SendMessageW(c, ui::CB_GETCOUNT, 0, 0));
    std::string entries;
    for (int i = 0; i < count; ++i) {
      char16_t text[256] = {};
      if (ui::SendMessageW(c, ui::CB_GETLBTEXTLEN, ui::WPARAM(i), 0) >= 256) continue;
      ui::SendMessageW(c, ui::CB_GETLBTEXT, ui::WPARAM(i), reinterpret_cast<ui::LPARAM>(text));
      const std::u16string entry = text;
      if (entry.size() >= start.size() && win::EqualsNoCase(std::u16string_view(entry).substr(0, start.size()), start)) {
        ui::test::Choose(c, i);
        if (ui::SendMessageW(c, ui::CB_GETCURSEL, 0, 0) != i) return Refused(what, why);
        return true;
      }
      entries += (entries.empty() ? "" : ", ") + Narrow(entry);
    }
    *why = "the sheet's " + what + " list has no entry \"" + Narrow(start) + "\" (it has: " + entries + ")";
    return false;
  }

 private:
  ui::HWND Usable(int id, const std::string& what, std::string* why) {
    ui::HWND c = FindControl(frame_, id);
    if (!c)
      *why = "the printer's sheet has no " + what;
    else if (!ui::IsWindowEnabled(c))
      *why = "the sheet's " + what + " cannot be chosen now (it is greyed)";
    return c && ui::IsWindowEnabled(c) ? c : nullptr;
  }
  static bool Refused(const std::string& what, std::string* why) {
    *why = "the sheet did not take the " + what;
    return false;
  }

  ui::HWND frame_;
};

// The choices in the order a person makes them: the media first, since a
// media brings its own default quality.
bool MakeChoices(ui::HWND frame, const DocumentDefaults& d, std::string* why) {
  Chooser on(frame);
  if (!d.media.empty() && !on.Entry(kMedia, win::FromUtf8(d.media), "paper type", why)) return false;
  if (d.quality == "draft" && !on.Radio(kDraft, "draft quality button", why)) return false;
  if (d.quality == "normal" && !on.Radio(kNormal, "normal quality button", why)) return false;
  if (d.quality == "best" && !on.Radio(kBest, "best quality button", why)) return false;
  if (d.orientation == "portrait" && !on.Radio(kPortrait, "portrait button", why)) return false;
  if (d.orientation == "landscape" && !on.Radio(kLandscape, "landscape button", why)) return false;
  if (d.copies > 0 && !on.Type(kCopies, win::FromUtf8(std::to_string(d.copies)), "copies box", why)) return false;
  if (d.collate >= 0 && !on.Check(kCollate, d.collate == 1, "collate box", why)) return false;
  return true;
}

// What the sheet shows after the choices: the frame, with the preview
// panel beside it where the model has one.
bool DrawSheet(ui::HWND frame, const std::string& png, std::string* why) {
  std::vector<ui::HWND> windows{frame};
  if (ui::HWND panel = ui::FindWindowW(u"GlimpsePreview", nullptr); panel && ui::IsWindowVisible(panel))
    windows.push_back(panel);
  if (win::Ok(ui::SnapshotWindows(windows, png))) return true;
  *why = png + ": the sheet's picture cannot be written";
  return false;
}

// The printer folder keeps the printer's user-mode driver loaded while it
// runs: the libraries the driver loads keep per-thread state of this
// thread, which is let go as the program ends, so they stay mapped until
// then.
void HoldUserModeDriver(spl::HANDLE printer) {
  char16_t name[130] = {};
  uint32_t type = 0, needed = 0;
  if (spl::GetPrinterDataW(printer, u"SPLUserModePrinterDriver", &type, reinterpret_cast<uint8_t*>(name),
                           sizeof name - sizeof(char16_t), &needed) != 0 ||
      type != spl::REG_SZ)
    return;
  win::Module* held = nullptr;
  if (!win::Ok(win::Module::Load(name, &held))) held = nullptr;
}

struct OpenPrinter {
  spl::HANDLE h = nullptr;
  ~OpenPrinter() {
    if (h) spl::ClosePrinter(h);
  }
};

}  // namespace

CLI::App* AddPropertiesCommand(CLI::App& app, std::string* name, prnadmin::DocumentDefaults* d) {
  CLI::App* c = app.add_subcommand("properties", "sets the printer's document defaults on its document sheet");
  c->add_option("PRINTER", *name, "the printer")->required();
  c->add_option("--quality", d->quality, "the print quality button")->check(CLI::IsMember({"draft", "normal", "best"}));
  c->add_option("--orientation", d->orientation, "the orientation button")
      ->check(CLI::IsMember({"portrait", "landscape"}));
  c->add_option("--media", d->media, "the paper type list's entry that begins so, such as \"Glossy\"");
  c->add_option("--copies", d->copies, "the number of copies")->check(CLI::Range(1, 999));
  c->add_option("--collate", d->collate, "the collate box")
      ->transform(CLI::CheckedTransformer(std::map<std::string, int>{{"on", 1}, {"off", 0}}));
  c->add_option("--png", d->png, "where the sheet is drawn as the choices left it, before OK");
  return c;
}

// The sheet's windows and the printer's settings live below the runtime
// root: when that cannot be written, the place and its reason.
static std::string RootCause() {
  const std::string place = win::RootWriteProblem();
  return place.empty() ? place : ": " + place;
}

int SetDocumentDefaults(const std::string& printer, const DocumentDefaults& d) {
  const std::u16string name = win::FromUtf8(printer);
  OpenPrinter p;
  spl::PRINTER_DEFAULTSW admin{nullptr, nullptr, spl::PRINTER_ALL_ACCESS};
  if (!spl::OpenPrinterW(name.c_str(), &p.h, &admin)) {
    std::fprintf(stderr, "prnadmin: the printer \"%s\" cannot be opened (error %u)\n", printer.c_str(),
                 spl::GetLastError());
    return 1;
  }
  HoldUserModeDriver(p.h);
  const int32_t size = spl::DocumentPropertiesW(nullptr, p.h, name.c_str(), nullptr, nullptr, 0);
  if (size < 72 || size > 0x10000) {
    std::fprintf(stderr, "prnadmin: the driver of \"%s\" gives no device mode (error %u)\n", printer.c_str(),
                 spl::GetLastError());
    return 1;
  }
  std::vector<uint64_t> block((size_t(size) + 7) / 8, 0);
  auto* out = reinterpret_cast<DEVMODEW*>(block.data());

  // The person's part, done once the sheet waits for them; the sheet is
  // left with Cancel when a choice cannot be made.
  std::string why;
  bool chosen = false;
  ui::test::WhenIdle([&] {
    ui::HWND frame = ui::test::ModalDialog();
    if (!frame) {
      why = "the printer's document sheet did not open";
      return;
    }
    chosen = MakeChoices(frame, d, &why) && (d.png.empty() || DrawSheet(frame, d.png, &why));
    ui::test::PressDlgItem(frame, chosen ? ui::IDOK : ui::IDCANCEL);
  });
  const int32_t answer =
      spl::DocumentPropertiesW(nullptr, p.h, name.c_str(), out, nullptr, spl::DM_IN_PROMPT | spl::DM_OUT_BUFFER);
  ui::test::ClearScript();
  if (!chosen || answer != 1) {
    if (why.empty())
      why = "the printer's document sheet cannot be shown (answer " + std::to_string(answer) + ")" + RootCause();
    std::fprintf(stderr, "prnadmin: \"%s\": %s; the defaults are left as they were\n", printer.c_str(), why.c_str());
    return 1;
  }
  spl::PRINTER_INFO_2W info{};
  info.pDevMode = reinterpret_cast<uint8_t*>(out);
  if (!spl::SetPrinterW(p.h, 2, reinterpret_cast<const uint8_t*>(&info), 0)) {
    const uint32_t e = spl::GetLastError();
    std::fprintf(stderr, "prnadmin: the defaults of \"%s\" cannot be stored (error %u)%s\n", printer.c_str(), e,
                 RootCause().c_str());
    return 1;
  }
  if (!d.png.empty()) std::printf("the sheet as the choices left it -> %s\n", d.png.c_str());
  return 0;
}

}  // namespace prnadmin
