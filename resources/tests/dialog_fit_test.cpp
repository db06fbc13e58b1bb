// Every dialog the system shows, made from its template in the resource
// module the program loads it from: nothing on it is cut off, hidden by
// another control or outside the window. The controls a program hides as it
// shows the dialog (the alternatives that share one place) are hidden here
// too; a picture of each is written for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/styles.h"
#include "platform/ui/testing/fit_check.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"

namespace {

struct DialogRow {
  const char* program;     // who shows it
  const char16_t* module;  // the resource module it comes from
  uint16_t id;
  // Controls the program hides as it shows the dialog (one of two that
  // share a place), or lays out itself (checked where that is tested).
  std::vector<int> hidden{};
  std::vector<int> normal{};  // controls it gives the dialog's font in normal weight
  std::vector<int> bold{};    // and in bold
  // Owner-drawn items and the pictures of the module they show at their size.
  std::vector<std::pair<int, std::vector<uint16_t>>> pictures{};
  // Controls and the module's strings the program puts into them, each in turn.
  std::vector<std::pair<int, std::vector<uint16_t>>> texts{};
};

std::vector<uint16_t> Strings(uint16_t first, uint16_t last) {
  std::vector<uint16_t> out;
  for (uint32_t id = first; id <= last; ++id) out.push_back(uint16_t(id));
  return out;
}

// The printer pictures of the maintenance dialogs, the assistant's page
// and topic pictures.
const std::vector<std::pair<int, std::vector<uint16_t>>> kMaintenancePictures{{952, {15, 18, 67, 68, 69, 70, 71, 72}}};
std::vector<std::pair<int, std::vector<uint16_t>>> AssistantPictures() {
  std::vector<uint16_t> topics;
  for (uint16_t id = 3210; id <= 3228; ++id) topics.push_back(id);
  std::vector<std::pair<int, std::vector<uint16_t>>> out{{3020, {3201, 3202, 3203, 3204}}};
  for (int button = 3130; button <= 3136; ++button) out.push_back({button, topics});
  return out;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int id = first; id <= last; ++id) out.push_back(id);
  return out;
}

const DialogRow kDialogs[] = {
    // WATCHER: the status dialog, its maintenance dialogs and the animated guides.
    // Without two-way communication the job line takes the program icon's place.
    {"watcher", u"RESPACK.DLL", 163, {958}, {944, 953, 965}, {956, 919}},
    // The questions and first buttons of the test page, two-way communication
    // and cable test.
    {"watcher", u"RESPACK.DLL", 162, {}, {}, {}, kMaintenancePictures, {{841, {1794, 1805, 1806, 1811}}, {1, {1799, 1798}}}},
    {"watcher", u"RESPACK.DLL", 164, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 165, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 166, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 167, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 171, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 172, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 173, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 174, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 179, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 180, {}, {}, {}, kMaintenancePictures},
    {"watcher", u"RESPACK.DLL", 153, {}, {531, 532, 533, 534, 538, 539, 955, 2}},
    {"watcher", u"RESPACK.DLL", 154, {}, {531, 532, 533, 538, 539, 955, 2}},
    {"watcher", u"RESPACK.DLL", 449, {}, {4782, 4776, 4777, 4786, 4789, 4790, 4791, 1, 2, 534}},
    // GFXDRV: the job summary and the print preview.
    {"gfxdrv", u"RESPACK.DLL", 5850, {}},
    // The preview's texts as it fills them in; it places the scroll label itself.
    {"gfxdrv", u"RESPACK.DLL", 4900, {91}, {31, 42, 59, 27, 43}, {}, {},
     {{27, {3808}}, {43, {3820}}, {42, {3813, 3835}}, {59, {3810, 3834}}, {26, {3814}}, {58, {3815}}}},
    // The monitor library: the About and error dialogs, the information
    // dialogs and notices.
    {"monitor", u"RESPACK.DLL", 101, {}, {5783, 5784, 5785, 5786, 5787, 5788}},
    // Every printer message in the message box of the error dialog.
    {"monitor", u"RESPACK.DLL", 117, {}, {521}, {}, {}, {{521, Strings(0x400, 0x4FF)}}},
    {"monitor", u"RESPACK.DLL", 6000, {}, {6001}},
    {"monitor", u"RESPACK.DLL", 6005, {}, {6001, 6006, 6007, 6009, 6010, 6008, 1}},
    {"monitor", u"RESPACK.DLL", 6011, {}, {6001, 6012}},
    {"monitor", u"RESPACK.DLL", 4775, {}, {4782, 4776, 4777, 4778, 4779, 1, 2}},
    {"monitor", u"RESPACK.DLL", 3999, {}},
    // PROPUI's dialogs besides the document sheet's pages.
    {"propui", u"RESPACK.DLL", 5800, {}},
    {"propui", u"RESPACK.DLL", 6050, {}},
    // The sheets of the poster are laid out as a grid by the dialog.
    {"propui", u"RESPACK.DLL", 4100, Range(4000, 4024)},
    {"propui", u"RESPACK.DLL", 152, {}},
    // JOBMATE's assistant page, CONFVIEW's page, CUSTSET's dialogs.
    // With one printer its name (3024) stands where the list of several is.
    {"jobmate", u"RESPACK.DLL", 3015, {3026, 3027}, {3016, 3021, 3023, 3024}, {}, AssistantPictures(), {{3024, {2573}}, {3016, Strings(2569, 2572)}}},
    {"confview", u"RESPACK.DLL", 5050, {}},
    {"custset", u"RESPACK.DLL", 120, {}},
    {"custset", u"RESPACK.DLL", 121, {}},
    {"custset", u"RESPACK.DLL", 122, {}},
    // Setup's wizard pages and windows.
    {"setup", u"SETUPRES.DLL", 1700, {}},
    {"setup", u"SETUPRES.DLL", 1701, {}},
    {"setup", u"SETUPRES.DLL", 1702, {}},
    {"setup", u"SETUPRES.DLL", 1703, {}},
    {"setup", u"SETUPRES.DLL", 1704, {}},
    {"setup", u"SETUPRES.DLL", 1705, {}},
    {"setup", u"SETUPRES.DLL", 1706, {}},
    {"setup", u"SETUPRES.DLL", 1707, {}},
    {"setup", u"SETUPRES.DLL", 1708, {}},
    {"setup", u"SETUPRES.DLL", 1709, {}},
    {"setup", u"SETUPRES.DLL", 1710, {}},
    {"setup", u"SETUPRES.DLL", 1711, {}},
    {"setup", u"SETUPRES.DLL", 1100, {}},
};

ui::INT_PTR Quiet(ui::HWND, ui::UINT msg, ui::WPARAM, ui::LPARAM) { return msg == ui::WM_INITDIALOG; }

using DialogFit = testing_support::RootTest;

TEST_F(DialogFit, EveryDialogOfTheSystemFits) {
  const auto dir = testing_support::TestBinDir() / "snapshots";
  std::filesystem::create_directories(dir);
  // Pages are children: they stand in a plain window, as in their sheet.
  ui::HWND host = ui::CreateWindowExW(0, u"Static", u"", ui::WS_POPUP | ui::WS_VISIBLE, 0, 0, 900, 700, nullptr,
                                      nullptr, nullptr, nullptr);
  ASSERT_TRUE(host);
  for (const DialogRow& row : kDialogs) {
    const std::string where = std::string(row.program) + " dialog " + std::to_string(row.id);
    SCOPED_TRACE(where);
    win::Module* module = nullptr;
    ASSERT_EQ(win::Module::Load(row.module, &module), win::Status::Ok);
    const auto bytes = ui::FindDialogTemplate(module, ui::MAKEINTRESOURCEW(row.id));
    ASSERT_FALSE(bytes.empty());
    const auto* tmpl = reinterpret_cast<const ui::DLGTEMPLATE*>(bytes.data());
    ui::HWND dialog = ui::CreateDialogIndirectParamW(module, tmpl, host, Quiet, 0);
    ASSERT_TRUE(dialog);
    for (int id : row.hidden) ui::ShowWindow(ui::GetDlgItem(dialog, id), ui::SW_HIDE);
    ui::LOGFONTW face{};
    ui::GetObjectW(reinterpret_cast<ui::HGDIOBJ>(ui::SendMessageW(dialog, ui::WM_GETFONT, 0, 0)), sizeof face, &face);
    face.lfWeight = ui::FW_NORMAL;
    ui::HFONT normal = ui::CreateFontIndirectW(&face);
    face.lfWeight = ui::FW_BOLD;
    ui::HFONT bold = ui::CreateFontIndirectW(&face);
    for (int id : row.normal) ui::SendDlgItemMessageW(dialog, id, ui::WM_SETFONT, ui::WPARAM(normal), 0);
    for (int id : row.bold) ui::SendDlgItemMessageW(dialog, id, ui::WM_SETFONT, ui::WPARAM(bold), 0);
    ui::ShowWindow(dialog, ui::SW_SHOW);
    std::vector<std::string> misfits = fit_check::Misfits(dialog);
    for (const auto& [item, ids] : row.texts)
      for (uint16_t id : ids) {
        char16_t text[1024] = {};
        if (!ui::LoadStringW(module, id, text, 1024)) continue;
        ui::SetDlgItemTextW(dialog, item, text);
        for (const fit_check::Shown& shown : fit_check::ShownControls(dialog))
          if (shown.id == item) {
            std::vector<std::string> found;
            fit_check::CheckText(shown, &found);
            for (const std::string& f : found) misfits.push_back("with string " + std::to_string(id) + ", " + f);
          }
      }
    for (const auto& [item, ids] : row.pictures) fit_check::CheckPictures(dialog, item, ids, module, &misfits);
    for (const std::string& misfit : misfits) ADD_FAILURE() << where << ": " << misfit;
    std::string file = "dialog_" + std::string(row.program) + "_" + std::to_string(row.id) + ".png";
    EXPECT_EQ(ui::SnapshotWindow(dialog, dir / file), win::Status::Ok);
    ui::DestroyWindow(dialog);
    ui::DeleteObject(normal);
    ui::DeleteObject(bold);
    win::Module::Free(module);
  }
  ui::DestroyWindow(host);
}

}  // namespace
