// CHANLINK shared by processes: one link and one set of channels per port.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "io/chanlink/engine.h"
#include "io/chanlink/tests/chanlink_fixture.h"
#include "platform/win/process.h"

namespace {

using namespace chanlink_test;
namespace fs = std::filesystem;

// A helper process of the tests; its answer once it gave one.
class Helper {
 public:
  Helper(const fs::path& out, std::vector<std::string> args) : out_(out) {
    args.insert(args.begin(), "chanlink_helper");
    args.push_back(out.string());
    EXPECT_EQ(win::Process::Start(testing_support::TestBinDir() / "chanlink_helper", args, &process_), win::Status::Ok);
    ChanlinkTest::WaitFor([&] { return fs::exists(out_); });
    std::ifstream f(out_);
    std::getline(f, answer_);
  }
  ~Helper() {
    if (process_) Finish();
  }
  const std::string& answer() const { return answer_; }
  int Finish() {
    std::ofstream(out_.string() + ".close") << "close";
    const auto code = process_->Wait(10000);
    process_.reset();
    return code.value_or(-1);
  }

 private:
  fs::path out_;
  std::unique_ptr<win::Process> process_;
  std::string answer_;
};

TEST_F(ChanlinkTest, TwoProcessesShareTheLinkAndADetachLeavesAPortInUse) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, chanlink::kStreamChannel, 4096, &handle), 1);
  {
    Helper helper(root() / "attach", {"attach"});
    // Two attached; the helper sees the link up and the channel to socket 2.
    EXPECT_EQ(helper.answer(), "2 1 1 2");
    EXPECT_EQ(+Global().dwMlcAttachCount, 2u);
    EXPECT_EQ(helper.Finish(), 0);
  }
  EXPECT_EQ(+Global().dwMlcAttachCount, 1u);
  // The port in use kept every block: the channel closes as usual.
  const size_t mark = Log().size();
  EXPECT_EQ(MLCCloseChannel(handle), 1);
  EXPECT_EQ(Log(mark), (std::vector<printer::MlcLogEntry>{Host(Cmd({0x02, 0x80, 2})), Printer(Cmd({0x82, 0})),
                                                          Host(Cmd({0x08})), Printer(Cmd({0x88, 0}))}));
}

// A reads with a notify window; B's poll brings A's data and tells A's window.
TEST_F(ChanlinkTest, AnotherProcesssPollBringsTheDataToTheOpener) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, chanlink::kStreamChannel, 4096, &handle), 1);
  EXPECT_EQ(MLCRead(handle, nullptr, 0, 0, 0), 0);  // a read is pending
  Messages(client_);
  WithMlc([](printer::MlcPeripheral& m) { m.Send(2, Bytes(40, 'b')); });
  {
    Helper b(root() / "poll", {"poll"});
    EXPECT_EQ(b.answer(), "polled");
    EXPECT_EQ(b.Finish(), 0);
  }
  std::vector<Posted> got;
  WaitFor([&] { return !(got = Messages(client_)).empty(); });
  EXPECT_EQ(got, (std::vector<Posted>{{0x500, 77, 40u << 16 | 256}}));
  char buffer[40];
  EXPECT_EQ(MLCRead(handle, buffer, 40, 0, 0), 40);
  EXPECT_EQ(std::string(buffer, 40), std::string(40, 'b'));
  EXPECT_EQ(MLCCloseChannel(handle), 1);
}

class ChanlinkNoWait : public ChanlinkTest {
 protected:
  void Settings() override {
    ChanlinkTest::Settings();
    Set(u"PPI_MUTEX_TIMEOUT", u"0");
  }
};

TEST_F(ChanlinkNoWait, APollSkipsAPortWhoseLockIsHeld) {
  uint16_t handle = 0;
  ASSERT_EQ(Open(2, chanlink::kStreamChannel, 4096, &handle), 1);
  const uint32_t idle = Lpt1().PollStats[2].idle;
  {
    Helper holder(root() / "hold", {"hold", "PPI_API_MUTEX_LPT1"});
    ASSERT_EQ(holder.answer(), "held");
    MLCPollChannels(0);
    EXPECT_EQ(+Lpt1().PollStats[2].idle, idle);
    EXPECT_EQ(holder.Finish(), 0);
  }
  EXPECT_EQ(MLCPollChannels(0), 0);  // polled, and found the port idle
  EXPECT_EQ(+Lpt1().PollStats[2].idle, idle + 1);
  EXPECT_EQ(MLCCloseChannel(handle), 1);
}

}  // namespace
