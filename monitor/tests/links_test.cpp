// Link codes: help topics, companion programs, videos and web links.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

#include "comsvc/testing/os_version_switch.h"
#include "monitor/mon_browsers.h"
#include "monitor/mon_links.h"
#include "monitor/monitor.h"
#include "monitor/tests/cap_test_support.h"
#include "platform/ui/dialog.h"
#include "platform/ui/help_viewer.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/drives.h"
#include "platform/win/registry.h"
#include "platform/win/shell_assoc.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TestBinDir;

// The narrow-character tests and the expected message-box text spell this name out again as
// literals, so a change here has to be made there too.
constexpr char16_t kModel[] = u"CV Brevant B87 Printer";
// InstallDrivers makes one subkey per driver below this key. The subkey's name is the driver's
// name, and no values are needed for ResolveLinkPrinter to find it.
constexpr char16_t kDrivers[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers\\Version-2";

// A file that does not exist yet gives an empty list, because getline fails at once. Requests
// relies on this when it polls a log that another process has still to create.
std::vector<std::string> ReadLines(const fs::path& p) {
  std::vector<std::string> lines;
  std::ifstream in(p);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Fixture for tests that observe a link code from outside. Started programs leave their arguments
// in started/, help calls land in a record file, and StartedWith and HelpCalls read and then
// delete what they find. Each assertion therefore sees only what happened since the last one,
// which lets a test run many codes in a loop.
class Links : public captest::CapTest {
 protected:
  void SetUp() override {
    CapTest::SetUp();
    // The library is started for each test's root, as a program's load would.
    Monitor::MonInit(nullptr);
    // The fake programs write into this directory but do not create it, so it has to exist before
    // a link code is run.
    fs::create_directories(Started());
    for (const char* name : {"WATCHER", "JOBMATE", "CONFVIEW", "CUSTSET", "VIEWER"}) FakeProgram(name);
  }

  void TearDown() override {
    // The reverse of SetUp: the library is ended first, while the base fixture is still up.
    Monitor::MonDeInit();
    CapTest::TearDown();
  }

  fs::path Started() { return root() / "started"; }

  // A program of the printer-driver directory that writes the arguments it
  // was given, one a line, to started/NAME.
  void FakeProgram(const std::string& name) {
    // The build's own program of that name is linked into the root: it goes,
    // so that only the fake answers to the name.
    for (const auto& e : fs::directory_iterator(root() / "drivers"))
      if (win::EqualsNoCase(e.path().filename().string(), name)) fs::remove(e.path());
    // With the old entry gone, this name is a new file. Opening it for writing while it was still
    // a link would have written through to the build's own program.
    fs::path p = root() / "drivers" / name;
    // The script finds the root from its own path, so it needs no environment. It creates the file
    // even when there are no arguments, and writes to NAME.tmp before renaming it, because
    // StartedWith waits only for the name to exist and must not read half a list.
    std::ofstream(p) << "#!/bin/sh\nout=\"$(dirname \"$0\")/../started/" << name
                     << "\"\n: > \"$out.tmp\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\nmv \"$out.tmp\" \"$out\"\n";
    // The stream above is a temporary and is closed by now, so the script is complete before it
    // becomes executable.
    fs::permissions(p, fs::perms::owner_all);
  }

  // The arguments the fake program was started with (waits for it).
  std::vector<std::string> StartedWith(const std::string& name) {
    fs::path p = Started() / name;
    // 5000 rounds of 2 ms wait for at least 10 seconds. If the program never writes its file, the
    // result is an empty list.
    for (int i = 0; i < 5000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto lines = ReadLines(p);
    // Without the removal, the next call for the same program would return these old arguments at
    // once instead of waiting for the new start.
    fs::remove(p);
    return lines;
  }

  // Reads the recorded calls and then deletes the record, so that a second call returns only what
  // was added in between.
  std::vector<ui::HelpCall> HelpCalls() {
    auto calls = ui::RecordedHelpCalls();
    fs::remove(root() / "run" / "help" / "calls");
    return calls;
  }

  std::u16string HelpPath(const char* file) { return win::FromUtf8((root() / "drivers" / file).string()); }

  void InstallDrivers(const std::vector<std::u16string>& names) {
    for (const auto& n : names) win::Registry::CreateKey(u"HKEY_LOCAL_MACHINE", std::u16string(kDrivers) + u"\\" + n);
  }

  // A small window without a parent, for tests that need a real owner handle. The caller destroys
  // it.
  ui::HWND Window() {
    return ui::CreateWindowExW(0, u"Static", u"owner", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
};

// ---- help codes -----------------------------------------------------------

struct HelpCase {
  uint16_t code;
  // This matters for the codes that mean "quit" only with a window: 39 with one closes the help
  // file, 39 without one shows topic 39.
  bool with_window;
  const char* file;  // null: no help call
  uint32_t command;
};

// The codes 39, 89, 149, 210 and 299 expect HELP_QUIT when a window is given. Codes in the gaps,
// such as 9 or 215, still return 0, so the recorded calls and not the return value tell them apart
// from the others.
TEST_F(Links, EachHelpRangeShowsItsTopicOrQuitsItsFile) {
  const HelpCase cases[] = {
      {10, false, "CVB87.HLP", ui::HELP_CONTEXT},     {38, true, "CVB87.HLP", ui::HELP_CONTEXT},
      {39, true, "CVB87.HLP", ui::HELP_QUIT},         {39, false, "CVB87.HLP", ui::HELP_CONTEXT},
      {40, false, "CVB87TS.HLP", ui::HELP_CONTEXT},   {89, true, "CVB87TS.HLP", ui::HELP_QUIT},
      {89, false, "CVB87TS.HLP", ui::HELP_CONTEXT},   {148, false, "CVB87ERR.HLP", ui::HELP_CONTEXT},
      {149, true, "CVB87ERR.HLP", ui::HELP_QUIT},     {170, false, "CVB87SW.HLP", ui::HELP_CONTEXT},
      {179, true, "CVB87SW.HLP", ui::HELP_CONTEXT},   {200, false, "CVB87FAQ.HLP", ui::HELP_CONTEXT},
      {210, true, "CVB87FAQ.HLP", ui::HELP_QUIT},     {210, false, "CVB87FAQ.HLP", ui::HELP_CONTEXT},
      {250, false, "CVB87NET.HLP", ui::HELP_CONTEXT}, {299, true, "CVB87NET.HLP", ui::HELP_QUIT},
      {0, false, nullptr, 0},                          {9, true, nullptr, 0},
      {215, false, nullptr, 0},                        {300, false, nullptr, 0},
      {326, false, nullptr, 0},
  };
  ui::HWND w = Window();
  for (const HelpCase& c : cases) {
    SCOPED_TRACE(c.code);
    ui::HWND window = c.with_window ? w : nullptr;
    EXPECT_EQ(Monitor::MonDoLink(window, c.code, kModel, nullptr), 0);
    // Emptying the record in each round is what makes "exactly one call" a valid check for the
    // next row.
    auto calls = HelpCalls();
    if (!c.file) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    // A topic call carries the link code itself as its data, such as 148 for code 148, while a
    // quit call carries 0.
    ui::HelpCall want{ui::HwndToValue(window), HelpPath(c.file), c.command,
                      c.command == ui::HELP_QUIT ? 0u : c.code, {}};
    EXPECT_EQ(calls[0], want);
  }
  ui::DestroyWindow(w);
  // Nothing was started by any of them.
  EXPECT_TRUE(fs::is_empty(Started()));
}

// Code 10 has to look up the model's help file and gives -16 for an unknown model. Codes 160 and
// 152 only pass the name on to a program, so any name will do. The 8-bit form turns these results
// into 0 for failure and 1 for success.
TEST_F(Links, HelpNeedsTheModelsLinkInformationProgramsDoNot) {
  EXPECT_EQ(Monitor::MonDoLink(nullptr, 10, u"No Such Model", nullptr), -16);
  EXPECT_TRUE(HelpCalls().empty());
  EXPECT_EQ(Monitor::MonDoLink(nullptr, 160, u"No Such Model", nullptr), 0);
  EXPECT_EQ(StartedWith("JOBMATE"), std::vector<std::string>{"No Such Model"});
  // The 8-bit form: the port "LPT?" and a yes-or-no answer.
  EXPECT_EQ(MonDoHelpLink(40, "CV Brevant B87 Printer"), 1);
  // Reading the call here also clears the record; at() makes the test fail with an exception if no
  // call was made.
  EXPECT_EQ(HelpCalls().at(0).file, HelpPath("CVB87TS.HLP"));
  EXPECT_EQ(MonDoHelpLink(40, "No Such Model"), 0);
  EXPECT_EQ(MonDoHelpLink(152, "Some Printer"), 1);
  EXPECT_EQ(StartedWith("WATCHER"), std::vector<std::string>{"LPT?,Some Printer,152"});
}

// The two numbers are a control and its topic. HELP_CONTEXTPOPUP sends just the topic, 77, as its
// data, while the other two commands send 0 and the pair, such as 1202 and 78. The fourth call
// also returns 0 but records nothing, so four calls leave three records.
TEST_F(Links, ContextHelpComesFromHelpFileSlotZero) {
  ui::HWND w = Window();
  EXPECT_EQ(Monitor::MonDoContextLink(w, 1201, 77, ui::HELP_CONTEXTPOPUP, kModel, u""), 0);
  EXPECT_EQ(Monitor::MonDoContextLink(w, 1202, 78, ui::HELP_WM_HELP, kModel, u""), 0);
  EXPECT_EQ(Monitor::MonDoContextLink(w, 1203, 79, ui::HELP_CONTEXTMENU, kModel, u""), 0);
  EXPECT_EQ(Monitor::MonDoContextLink(w, 1204, 80, 5, kModel, u""), 0);  // not a context command
  uint32_t h = ui::HwndToValue(w);
  std::u16string file = HelpPath("CVB87.HLP");
  EXPECT_EQ(HelpCalls(), (std::vector<ui::HelpCall>{{h, file, ui::HELP_CONTEXTPOPUP, 77, {}},
                                                    {h, file, ui::HELP_WM_HELP, 0, {{1202, 78}}},
                                                    {h, file, ui::HELP_CONTEXTMENU, 0, {{1203, 79}}}}));
  EXPECT_EQ(MonDoContextLink(w, 1, 2, ui::HELP_CONTEXT, u"No Such Printer", u"LPT1"), -16);
  ui::DestroyWindow(w);
}

// Which help system there is follows the common services' answer: 2 is
// Windows 95, 3 Windows NT; 1 (Windows 3.1) and unknown answers are neither.
TEST(HelpSystems, FollowTheSystemAnswer) {
  const struct {
    int32_t answer;
    int32_t is95, isNT, isWin32;
  } kCases[] = {{1, 0, 0, 0}, {2, 1, 0, 1}, {3, 0, 1, 1}, {9, 0, 0, 0}};
  for (const auto& c : kCases) {
    CSSetOSVersionForTest(c.answer);
    EXPECT_EQ(MonHelp95(), c.is95) << c.answer;
    EXPECT_EQ(MonHelpNT(), c.isNT) << c.answer;
    EXPECT_EQ(MonHelpWin32(), c.isWin32) << c.answer;
  }
  // Keeps the last row's answer, 9, from staying set for tests that run later in the same process.
  CSSetOSVersionForTest(0);
}

// ---- program codes --------------------------------------------------------

TEST_F(Links, ProgramCodesStartTheirProgramWithItsArguments) {
  struct Case {
    uint16_t code;
    const char16_t* name;
    // Null, or a port shorter than two characters, reaches the program as "LPT?"; "L2" is just
    // long enough and is passed unchanged.
    const char16_t* port;
    const char* program;
    // One entry for each argument of the program. WATCHER gets a single argument,
    // "port,name,code", in which a comma inside the name is not escaped; CUSTSET gets just the
    // code, and CONFVIEW nothing.
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {150, u"Office, 2nd floor", u"LPT1", "WATCHER", {"LPT1,Office, 2nd floor,150"}},
      {169, u"Desk Printer", u"\\\\srv\\q", "WATCHER", {"\\\\srv\\q,Desk Printer,169"}},
      {157, u"Desk Printer", u"L", "WATCHER", {"LPT?,Desk Printer,157"}},  // a port needs two characters
      {156, u"Desk Printer", u"L2", "WATCHER", {"L2,Desk Printer,156"}},
      {159, u"Desk Printer", nullptr, "WATCHER", {"LPT?,Desk Printer,159"}},
      {158, u"Any|List", u"LPT1", "CONFVIEW", {}},
      {160, u"Desk Printer", nullptr, "JOBMATE", {"Desk Printer"}},
      {180, u"x", nullptr, "CUSTSET", {"180"}},
      {199, u"x", nullptr, "CUSTSET", {"199"}},
      {221, u"x", nullptr, "CUSTSET", {"221"}},
      {249, u"x", nullptr, "CUSTSET", {"249"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MonDoLink(nullptr, c.code, c.name, c.port), 0);
    // The program runs as a process of its own, so the link returns before the arguments are
    // certain to be there. Several rows share WATCHER and stay apart because StartedWith removes
    // the file.
    EXPECT_EQ(StartedWith(c.program), c.args);
  }
  EXPECT_TRUE(HelpCalls().empty());
}

TEST_F(Links, ModelListsResolveAgainstTheInstalledDrivers) {
  // No driver list: the first name.
  EXPECT_EQ(mon::ResolveLinkPrinter(u"CV Brevant B87 Printer|CV Brevant C10 Printer"), u"CV Brevant B87 Printer");
  // The first check needs an empty driver list and so has to come before this. The drivers stay
  // installed for the rest of the test. The lower-case name shows that matching ignores case.
  InstallDrivers({u"Other Driver", u"cv brevant c10 printer", u"CV Brevant C12 Printer"});
  // Only the second is installed: it is used, as the driver list names it.
  EXPECT_EQ(MonDoLink(nullptr, 165, u"CV Brevant B87 Printer|CV Brevant C10 Printer", nullptr), 0);
  EXPECT_EQ(StartedWith("WATCHER"), std::vector<std::string>{"LPT?,cv brevant c10 printer,165"});
  // None installed: the last name of the list.
  EXPECT_EQ(mon::ResolveLinkPrinter(u"A|B|C"), u"C");
  // Several: the user chooses among them in the printer-choice dialog,
  // offered in the list's order.
  std::vector<std::u16string> offered;
  // Queued before the link is run, because MonDoLink does not return until the modal dialog is
  // closed; the action runs inside that call and fills the list for the check below.
  ui::test::WhenIdle([&] {
    ui::HWND dlg = ui::test::ModalDialog();
    ui::HWND list = ui::GetDlgItem(dlg, 6012);
    int n = static_cast<int>(ui::SendMessageW(list, ui::LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT takes no buffer size, so the array must hold the longest name and its
      // terminator. The names offered here have 22 characters.
      char16_t text[80] = {};
      ui::SendMessageW(list, ui::LB_GETTEXT, i, reinterpret_cast<ui::LPARAM>(text));
      offered.push_back(text);
    }
    // Positions count from 0, so this picks the second entry offered, which is the C10 printer.
    // "Nope" is not installed and takes up no position.
    ui::test::Choose(list, 1);
    ui::test::PressDlgItem(dlg, ui::IDOK);
  });
  EXPECT_EQ(MonDoLink(nullptr, 160, u"CV Brevant C12 Printer|Nope|CV Brevant C10 Printer", nullptr), 0);
  EXPECT_EQ(StartedWith("JOBMATE"), std::vector<std::string>{"cv brevant c10 printer"});
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"CV Brevant C12 Printer", u"cv brevant c10 printer"}));
  // Nothing left in the queue means that the dialog did appear and the action above was used.
  EXPECT_EQ(ui::test::PendingActions(), 0u);
}

// ---- videos ---------------------------------------------------------------

class Videos : public Links {
 protected:
  void SetUp() override {
    Links::SetUp();
    // The program named here is the fake VIEWER, which Links::SetUp has already put in place.
    ASSERT_EQ(win::SetAssociation(u".avi", u"VIEWER"), win::Status::Ok);
  }
  // A drive whose "CDVIDEO.INI" names folder for the key.
  fs::path Drive(char16_t letter, uint32_t type, const std::string& ini) {
    // Drive E, for example, is the directory drive/E below the root, so a path that climbs out of
    // the drive lands in drive/.
    fs::path d = root() / "drive" / std::string(1, char(letter));
    fs::create_directories(d);
    EXPECT_EQ(win::SetDrive(letter, type, d), win::Status::Ok);
    // An empty text leaves the drive without the file, which is not the same as a file without
    // entries.
    if (!ini.empty()) std::ofstream(d / "cdvideo.ini") << ini;
    return d;
  }
  void Video(const fs::path& folder, const char* file) {
    fs::create_directories(folder);
    std::ofstream(folder / file) << "not a program";
  }
};

TEST_F(Videos, TheVideoIsFoundThroughCdVideoIniAndOpenedWithItsViewer) {
  // A removable drive is not searched, a fixed one without the video is passed over.
  fs::path a = Drive(u'A', win::DRIVE_REMOVABLE, "[Video]\nVideoPath=v\n");
  // A complete match on the removable drive: if A were searched, its copy would be opened instead
  // of the one on E.
  Video(a / "v", "LOADPAPR.AVI");
  fs::path c = Drive(u'C', win::DRIVE_FIXED, "[Video]\nVideoPath=v\n");
  fs::path e = Drive(u'E', win::DRIVE_CDROM, "[Video]\nVideoPath=Media\\Clips\nIdeaPath=Ideas\n");
  // The folder and file are in lower case on disk while the INI file says Media\Clips, so the
  // search has to ignore case. The viewer is given the spelling found on disk.
  Video(e / "media" / "clips", "loadpapr.avi");
  // IdeaPath=Ideas is followed by a fixed subfolder IDEAS, which gives E's
  // Ideas/IDEAS/CLEANPEN.AVI for code 301.
  Video(e / "Ideas" / "IDEAS", "CLEANPEN.AVI");
  EXPECT_EQ(MonDoVideoLink(300, "CV Brevant B87 Printer"), 1);
  EXPECT_EQ(StartedWith("VIEWER"), std::vector<std::string>{(e / "media" / "clips" / "loadpapr.avi").string()});
  // The idea videos lie in the RESPACK subfolder of their own folder.
  EXPECT_EQ(MonDoIdeaLink(301, "CV Brevant B87 Printer"), 1);
  EXPECT_EQ(StartedWith("VIEWER"), std::vector<std::string>{(e / "Ideas" / "IDEAS" / "CLEANPEN.AVI").string()});
  EXPECT_TRUE(captest::Boxes().empty());
}

TEST_F(Videos, AFolderLeavingTheDriveIsRefused) {
  fs::path e = Drive(u'E', win::DRIVE_CDROM, "");
  // The video really lies where "..\outside" leads from drive/E, so the refusal checked below
  // cannot come merely from a missing file.
  Video(root() / "drive" / "outside", "LOADPAPR.AVI");
  Video(root() / "abs", "LOADPAPR.AVI");
  for (std::string folder : {"..\\outside", "sub\\..\\..\\outside", "/abs", "\\abs", "E:..\\outside"}) {
    SCOPED_TRACE(folder);
    // Opening the file truncates it, so each round leaves just its own folder in it, and it is
    // closed again before the search reads it.
    std::ofstream(e / "CDVIDEO.INI") << "[Video]\nVideoPath=" << folder << "\n";
    // Also drops the boxes recorded in the round before; otherwise the count of one would fail
    // from the second folder on.
    ui::test::ClearScript();
    // Cancel at the first request for the CD ends the search, which then returns -16.
    ui::test::AnswerMessageBoxes({ui::IDCANCEL});
    EXPECT_EQ(Monitor::MonDoVideo(nullptr, 300, kModel, nullptr, nullptr, u"Video", u"VideoPath"), -16);
    ASSERT_EQ(captest::Boxes().size(), 1u);
  }
  EXPECT_TRUE(fs::is_empty(Started()));
}

// No drive is set up here. OK makes the search run again and fail again, which brings up the
// second box; Cancel there ends it with -16.
TEST_F(Videos, TheUserIsAskedForTheCdUntilHeGivesUp) {
  ui::test::AnswerMessageBoxes({ui::IDOK, ui::IDCANCEL});
  EXPECT_EQ(Monitor::MonDoVideo(nullptr, 302, kModel, nullptr, nullptr, u"Video", u"VideoPath"), -16);
  auto boxes = captest::Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Video CD Not Found");
  EXPECT_EQ(boxes[0].text, u"The videos for the CV Brevant B87 Printer are on the printer's CD. Insert the CD and "
                           u"press OK, or press Cancel.");
  // The low four bits of the type hold the set of buttons; icon and other flags lie above them and
  // are not compared.
  EXPECT_EQ(boxes[0].type & 0xF, ui::MB_OKCANCEL);
  EXPECT_EQ(boxes[0].owner, nullptr);
  ui::test::ClearScript();
  // Codes outside the video range and models without the video ask nothing.
  EXPECT_EQ(Monitor::MonDoVideo(nullptr, 327, kModel, nullptr, nullptr, u"Video", u"VideoPath"), 0);
  EXPECT_EQ(Monitor::MonDoVideo(nullptr, 299, kModel, nullptr, nullptr, u"Video", u"VideoPath"), 0);
  EXPECT_EQ(Monitor::MonDoVideo(nullptr, 325, kModel, nullptr, nullptr, u"Video", u"VideoPath"), -16);
  EXPECT_EQ(Monitor::MonDoVideo(nullptr, 300, u"No Such Model", nullptr, nullptr, u"Video", u"VideoPath"), -16);
  EXPECT_TRUE(captest::Boxes().empty());
}

// ---- web links ------------------------------------------------------------

class WebLinks : public Links {
 protected:
  void TearDown() override {
    // Null in tests that never call Serve. The server goes first because its log and ready file
    // lie below the root that the base fixture manages.
    if (server_) {
      server_->Kill();
      server_->Wait(5000);
    }
    Links::TearDown();
  }

  // Starts the helper as a separate process that answers under the given service names. It returns
  // once the ready file exists, so that a link opened right afterwards finds the service.
  void Serve(const std::vector<std::string>& services) {
    std::vector<std::string> args = {"dde_helper", "serve", (root() / "ready").string(), Log().string()};
    args.insert(args.end(), services.begin(), services.end());
    ASSERT_EQ(win::Process::Start(TestBinDir() / "dde_helper", args, &server_), win::Status::Ok);
    WaitFor(root() / "ready");
  }
  fs::path Log() { return root() / "server.log"; }
  // Has to return void, because a failing ASSERT_TRUE leaves the function with a plain return.
  void WaitFor(const fs::path& p) {
    for (int i = 0; i < 5000 && !fs::exists(p); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(p));
  }
  // The requests the server logged, once there are n of them.
  std::vector<std::string> Requests(const fs::path& log, size_t n) {
    std::vector<std::string> r;
    for (int i = 0; i < 5000; ++i) {
      // The whole log is read again in each round, since the server keeps adding to it; without
      // clearing, earlier lines would be counted twice.
      r.clear();
      for (const auto& l : ReadLines(log))
        if (l.rfind("request ", 0) == 0 || l.rfind("execute ", 0) == 0) r.push_back(l);
      // Lines such as "connect" are not counted. When the wait runs out, the lines found so far
      // are returned, so the caller's comparison shows what did arrive.
      if (r.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return r;
  }
  fs::path Page() { return root() / "windows" / "CVK4WWW" / "CVK4WWW.HTM"; }

  std::unique_ptr<win::Process> server_;
};

TEST_F(WebLinks, TheAddressGoesToARunningMosaicWhenNoNavigatorAnswers) {
  Serve({"MOSAIC"});
  // Opening an address makes two requests: WWW_OpenURL with the address in quotes, then
  // WWW_Activate. The blank in the address is passed on as it is.
  EXPECT_EQ(MonOpenURL("http://example.com/a b"), 1);
  EXPECT_EQ(Requests(Log(), 2), (std::vector<std::string>{"request WWW_OpenURL \"http://example.com/a b\",, -1, 0x1,,,",
                                                         "request WWW_Activate 0xFFFFFFFF,0x0"}));
  auto lines = ReadLines(Log());
  EXPECT_EQ(lines.at(0), "connect MOSAIC WWW_Activate");  // the probe
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "connect MOSAIC WWW_OpenURL"), 1);
  // The page is needed only when a browser has to be started, so a running one must leave no trace
  // of it.
  EXPECT_FALSE(fs::exists(Page()));
}

TEST_F(WebLinks, ExplorerTakesTheAddressAsARequestAndTheBrowserRowsAreExact) {
  Serve({"IEXPLORE"});
  EXPECT_EQ(MonOpenURL("file:///x"), 1);
  EXPECT_EQ(Requests(Log(), 2), (std::vector<std::string>{"request WWW_OpenURL \"file:///x\",, -1, 0x1,,,",
                                                         "request WWW_Activate 0xFFFFFFFF,0x0"}));
  // The second Explorer kind sends it as a command; row 2 with a flag; the
  // file row.
  const mon::BrowserFactory* f = mon::BrowserFactory::Find(NarrowString("Explorer2"));
  ASSERT_NE(f, nullptr);
  // Kinds are looked up by exact name, with case counting, unlike the file and driver names
  // elsewhere in these tests.
  EXPECT_EQ(mon::BrowserFactory::Find(NarrowString("explorer2")), nullptr);
  // The factory hands over a new object, which the pointer deletes at the end of the test.
  std::unique_ptr<mon::Browser> b(f->Create(Monitor::GetInstance()));
  EXPECT_EQ(b->Probe(), 1);
  // 0x10000 has 0 in its low 16 bits and so gives the "-1" form, like a call without flags; the 1
  // in the next call gives "0x0".
  EXPECT_EQ(b->OpenAddress("u", 0x10000), 1);  // only the low 16 bits count
  EXPECT_EQ(b->OpenAddress("u", 1), 1);
  EXPECT_EQ(b->ShowFile("C:\\f.htm"), 1);
  // The log still holds the two requests of MonOpenURL, so the three calls made here are entries 2
  // to 4. No WWW_Activate stands between them: MonOpenURL adds that request, not OpenAddress.
  auto r = Requests(Log(), 5);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(r[2], "execute WWW_OpenURL \"u\",, -1, 0x1,,,");
  EXPECT_EQ(r[3], "execute WWW_OpenURL \"u\",,0x0, 0x1,,,");
  EXPECT_EQ(r[4], "request WWW_ShowFile \"C:\\f.htm\",,-1,,");
}

TEST_F(WebLinks, AnAddressHoldingAQuoteIsRefused) {
  Serve({"NETSCAPE"});
  // The address is sent between quotes. A quote inside it would end it early, and the rest,
  // ",,0x0", would be taken for further fields of the request.
  EXPECT_EQ(MonOpenURL("http://x/\",,0x0"), 0);
  EXPECT_EQ(MonOpenURL(nullptr), 0);
  EXPECT_EQ(MonOpenURL("http://ok/"), 1);
  auto r = Requests(Log(), 2);
  ASSERT_EQ(r.size(), 2u);
  // The accepted address is the first request in the log, which shows that the refused one sent
  // nothing.
  EXPECT_EQ(r[0], "request WWW_OpenURL \"http://ok/\",, -1, 0x1,,,");
}

TEST_F(WebLinks, WithoutABrowserTheDefaultOneIsStartedOnAnEmptyPage) {
  // The helper is linked under the name BROWSER and the association says "browser", so the program
  // is found without regard to case.
  fs::create_symlink(TestBinDir() / "dde_helper", root() / "drivers" / "BROWSER");
  ASSERT_EQ(win::SetAssociation(u".htm", u"browser"), win::Status::Ok);
  EXPECT_EQ(MonOpenURL("http://example.com/"), 1);
  // Started as a browser, the helper logs here and not to Log(), which belongs to Serve.
  fs::path log = root() / "browser.log";
  EXPECT_EQ(Requests(log, 2), (std::vector<std::string>{"request WWW_OpenURL \"http://example.com/\",, -1, 0x1,,,",
                                                       "request WWW_Activate 0xFFFFFFFF,0x0"}));
  EXPECT_EQ(ReadLines(log).at(0), "page " + Page().string());
  EXPECT_EQ(ReadLines(Page()),
            std::vector<std::string>{"<HTML><HEAD><TITLE> </TITLE></HEAD><BODY></BODY></HTML>"});
  // Only the owner may use the page's directory. The mask keeps the nine permission bits and
  // leaves out the set-id and sticky bits.
  EXPECT_EQ(fs::status(Page().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // The browser the link started is ended here (it wrote its process id).
  pid_t pid = std::stoi(ReadLines(root() / "browser.ready").at(0));
  // kill() treats 0 and negative numbers as process groups, and 0 would signal the test's own
  // group. TearDown cannot end this browser, as server_ is null here.
  ASSERT_GT(pid, 0);
  ::kill(pid, SIGTERM);
}

TEST_F(WebLinks, NoBrowserAndNoAssociationGiveNothing) {
  EXPECT_EQ(MonOpenURL("http://example.com/"), 0);
  // The empty page is left behind.
  EXPECT_TRUE(fs::exists(Page()));
  // A program that never answers is waited for 30 seconds of the platform clock.
  FakeProgram("DEAD");
  // The fake writes down its arguments and exits without ever answering as a browser, so the wait
  // has to run to its end.
  ASSERT_EQ(win::SetAssociation(u".htm", u"DEAD"), win::Status::Ok);
  // Set up before the start time is read, so that both readings come from the same clock.
  win::ManualClock clock;
  uint32_t start = win::GetTickCount();
  EXPECT_EQ(MonOpenURL("http://example.com/"), 0);
  // The difference is unsigned and stays right even if the tick count wraps around in between.
  EXPECT_GE(win::GetTickCount() - start, 30000u);
  // The program is started with the page alone; the address would have followed as a request once
  // it answered.
  EXPECT_EQ(StartedWith("DEAD"), std::vector<std::string>{Page().string()});
}

}  // namespace
