// Messages between processes of one runtime root.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ui/tests/ui_test_support.h"
#include "platform/win/clock.h"
#include "platform/win/local_socket.h"
#include "platform/win/process.h"
#include "platform/win/root.h"

namespace {

using namespace ui;
using testing_support::TestBinDir;
using ui_test::Messages;
using ui_test::UiTest;

class Remote : public UiTest {
 protected:
  std::filesystem::path Helper() { return TestBinDir() / "ui_helper"; }

  // Runs the helper to its end, answering what it sends meanwhile.
  int Run(const std::vector<std::string>& args) {
    std::unique_ptr<win::Process> p;
    EXPECT_EQ(win::Process::Start(Helper(), args, &p), win::Status::Ok);
    if (!p) return -1;
    for (;;) {
      ui_test::Pump();
      if (auto code = p->Wait(5)) return *code;
    }
  }

  // Starts a serving helper and answers its window's handle.
  HWND Serve(const char* cls, const char* title) {
    return StartWindow({"ui_helper", "serve", cls, title, (root() / "ready").string()});
  }

  HWND StartWindow(const std::vector<std::string>& args) {
    auto ready = root() / "ready";
    EXPECT_EQ(win::Process::Start(Helper(), args, &server_), win::Status::Ok);
    for (int i = 0; i < 5000; ++i) {
      std::ifstream in(ready);
      uint32_t v = 0;
      if (in >> v && v) return HwndFromValue(v);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }

  void TearDown() override {
    if (server_) {
      server_->Kill();
      server_->Wait(5000);
    }
    UiTest::TearDown();
  }

  std::unique_ptr<win::Process> server_;
};

std::string Str(uint64_t v) { return std::to_string(v); }

TEST_F(Remote, MessagePostedFromAnotherProcessArrives) {
  HWND w = Recorder();
  std::string h = Str(HwndToValue(w));
  EXPECT_EQ(Run({"ui_helper", "post", h, Str(WM_USER + 31), "7", "-2"}), 0);
  ui_test::Pump();
  ASSERT_EQ(Messages(WM_USER + 31, WM_USER + 31).size(), 1u);
  auto it = std::find_if(ui_test::Log().begin(), ui_test::Log().end(),
                         [](auto& s) { return s.msg == WM_USER + 31; });
  EXPECT_EQ(it->hwnd, w);
  EXPECT_EQ(it->wparam, 7u);
  EXPECT_EQ(it->lparam, -2);
  EXPECT_TRUE(it->foreign);
  // A send from there is answered here while this process pumps.
  EXPECT_EQ(Run({"ui_helper", "send", h, Str(WM_USER + 2), "40", "2"}), 42);
  EXPECT_TRUE(ui_test::Log().back().foreign);
  // What this process posts and sends reads as its own, also while a
  // foreign message is being handled.
  ui_test::Log().clear();
  PostMessageW(w, WM_USER + 3, 0, 0);
  ui_test::Pump();
  SendMessageW(w, WM_USER + 4, 0, 0);
  ASSERT_EQ(ui_test::Log().size(), 2u);
  EXPECT_FALSE(ui_test::Log()[0].foreign);
  EXPECT_FALSE(ui_test::Log()[1].foreign);
  EXPECT_FALSE(MessageFromOtherProcess());
  // Messages whose parameters are addresses do not cross.
  EXPECT_EQ(Run({"ui_helper", "post", h, Str(WM_SETTEXT), "0", "4096"}), 1);
  EXPECT_EQ(Run({"ui_helper", "post", "2147418112", Str(WM_USER), "0", "0"}), 1);  // no such window
}

TEST_F(Remote, WindowsOfAnotherProcessAreFoundSentToAndGone) {
  HWND theirs = Serve("HelperClass", "Test Automation");
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(IsWindow(theirs));
  EXPECT_EQ(FindWindowW(u"helperclass", nullptr), theirs);
  EXPECT_EQ(FindWindowW(nullptr, u"Test Automation"), theirs);
  EXPECT_EQ(FindWindowW(u"HelperClass", u"Other title"), nullptr);
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 5, 20, 2), 42);
  // A changed setting's section crosses as a copy.
  EXPECT_EQ(SendMessageW(theirs, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices")), 107);
  EXPECT_FALSE(PostMessageW(theirs, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(u"devices")));
  // Their window posts back to ours.
  HWND mine = Recorder();
  EXPECT_TRUE(PostMessageW(theirs, WM_USER + 6, 9, static_cast<LPARAM>(HwndToValue(mine))));
  MSG m;
  do {
    ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
    DispatchMessageW(&m);
  } while (m.message != WM_USER + 7);
  EXPECT_EQ(m.wParam, 10u);
  EXPECT_FALSE(PostMessageW(theirs, WM_SETTEXT, 0, 0));
  EXPECT_TRUE(PostMessageW(theirs, WM_CLOSE, 0, 0));
  EXPECT_EQ(server_->Wait(10000), 0);
  server_.reset();
  EXPECT_FALSE(IsWindow(theirs));
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 5, 1, 1), 0);
  EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
}

TEST_F(Remote, SendToAProcessThatDoesNotAnswerEndsOnTheBound) {
  HWND theirs = StartWindow({"ui_helper", "hang", (root() / "ready").string()});
  ASSERT_TRUE(theirs);
  EXPECT_TRUE(IsWindow(theirs));  // the process is there, only its thread is busy
  win::ManualClock clock;
  std::atomic<bool> done{false};
  std::thread advancer([&] {
    while (!done) clock.Advance(50), std::this_thread::yield();
  });
  UINT_PTR r = 1;
  EXPECT_EQ(SendMessageTimeoutW(theirs, WM_USER + 5, 1, 1, SMTO_NORMAL, 2000, &r), 0);
  EXPECT_EQ(r, 0u);
  done = true;
  advancer.join();
}

TEST_F(Remote, GarbageOnTheSocketsChangesNothing) {
  HWND w = Recorder();
  HWND theirs = Serve("HelperClass", "x");
  ASSERT_TRUE(theirs);
  const std::string junk[] = {"", "BUI1", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX",
                              std::string("BUI1\x04\0\0\0", 8) + std::string(28, '\0') + "\xff\xff\xff\xff"};
  int reached = 0;
  for (const auto& e : std::filesystem::directory_iterator(win::RunDir() / "ui")) {
    if (e.path().extension() != ".sock") continue;
    for (const std::string& j : junk) {
      const int fd = win::ConnectLocal(e.path());
      if (fd < 0) continue;
      ++reached;
      (void)!::write(fd, j.data(), j.size());
      ::close(fd);
    }
  }
  EXPECT_GE(reached, 2 * 4) << "this process's socket and the helper's each took every piece";
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 5, 1, 1), 3);
  EXPECT_EQ(Run({"ui_helper", "post", Str(HwndToValue(w)), Str(WM_USER + 1), "0", "0"}), 0);
}

// The socket of the process that owns a window, from the root's window
// table ("block SERIAL FIRST END" lines).
std::filesystem::path SocketOf(HWND w) {
  const uint32_t v = HwndToValue(w);
  std::ifstream in(win::RunDir() / "ui" / "windows");
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string kind;
    uint64_t serial = 0, first = 0, end = 0;
    if ((ls >> kind >> serial >> first >> end) && kind == "block" && v >= first && v < end)
      return win::RunDir() / "ui" / (std::to_string(serial) + ".sock");
  }
  return {};
}

TEST_F(Remote, AStoppedProcessWithAFullBacklogHoldsUpNobody) {
  HWND mine = Recorder();
  HWND theirs = Serve("HelperClass", "Stopped");
  ASSERT_TRUE(theirs);
  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  testing_support::FullBacklog full(SocketOf(theirs));
  ASSERT_TRUE(full.full());
  // What goes to it fails at its bound.
  UINT_PTR r = 1;
  EXPECT_EQ(SendMessageTimeoutW(theirs, WM_USER + 5, 1, 1, SMTO_NORMAL, 300, &r), 0);
  EXPECT_FALSE(PostMessageW(theirs, WM_USER, 0, 0));
  // A process that starts now asks every process of the window table
  // whether it is still there, and goes on to reach this one.
  EXPECT_EQ(Run({"ui_helper", "post", Str(HwndToValue(mine)), Str(WM_USER + 1), "0", "0"}), 0);
  ui_test::Pump();
  EXPECT_EQ(Messages(WM_USER + 1, WM_USER + 1).size(), 1u);
}

}  // namespace
