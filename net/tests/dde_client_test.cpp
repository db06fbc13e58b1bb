// The DDE client and service name against a server in another process.
#include "net/dde_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/dde_service_name.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"

namespace {

using testing_support::TestBinDir;
namespace fs = std::filesystem;

// Only the address of this constant matters: it is the owner handed to the client and the service
// name.
const int kTag = 0;
const void* const kOwner = &kTag;

class DdeClientTest : public testing_support::RootTest {
 protected:
  void TearDown() override {
    // The server goes before the base's teardown, since its ready file and log lie under root().
    if (server_) {
      server_->Kill();
      server_->Wait(5000);
    }
    RootTest::TearDown();
  }
  void StartServer() {
    std::vector<std::string> args = {"dde_helper", "serve", (root() / "ready").string(), Log(), "NETSVC"};
    ASSERT_EQ(win::Process::Start(TestBinDir() / "dde_helper", args, &server_), win::Status::Ok);
    // Waits for the server's ready file, at most 5000 rounds of 2 ms, about 10 s.
    for (int i = 0; i < 5000 && !fs::exists(root() / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(fs::exists(root() / "ready"));
  }
  std::string Log() { return (root() / "server.log").string(); }
  // Reads the whole log afresh each round until it has n lines, for about 5 s. On a timeout it
  // returns what is there, so the caller's comparison shows what is missing.
  std::vector<std::string> Lines(size_t n) {
    std::vector<std::string> lines;
    for (int i = 0; i < 2500; ++i) {
      lines.clear();
      std::ifstream in(Log());
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lines;
  }

  std::unique_ptr<win::Process> server_;
};

TEST_F(DdeClientTest, EachTransactionIsAConversationOfItsOwn) {
  StartServer();
  DdeClient client(kOwner);
  EXPECT_EQ(client.Probe("NOBODY", "PING"), 0);
  EXPECT_EQ(client.Probe("NETSVC", "PING"), 1);
  // Length -1 sends the whole text, while the 3 below cuts "cut here" to "cut", as the log
  // confirms.
  EXPECT_EQ(client.Transact("NETSVC", "RELEASE_UNUSED", "whole text", -1, DdeClient::kPoke, -1), 1);
  EXPECT_EQ(client.Transact("NETSVC", "T", "cut here", 3, DdeClient::kExecute, -1), 1);
  EXPECT_EQ(client.Transact("NETSVC", "T", "item", -1, DdeClient::kRequest, 5000), 1);
  // Neither this call nor those to NOBODY may leave a line in the server's log; the four that
  // succeed account for all 11.
  EXPECT_EQ(client.Transact("NETSVC", "T", "x", -1, 5, -1), 0);  // unsupported kind
  EXPECT_EQ(client.Transact("NOBODY", "T", "x", -1, DdeClient::kPoke, -1), 0);
  EXPECT_EQ(Lines(11), (std::vector<std::string>{"connect NETSVC PING", "disconnect",
                                                  "connect NETSVC RELEASE_UNUSED",
                                                  "poke RELEASE_UNUSED Data_Struct whole text", "disconnect",
                                                  "connect NETSVC T", "execute T cut", "disconnect",
                                                  "connect NETSVC T", "request T item", "disconnect"}));
}

TEST_F(DdeClientTest, AnInstanceComesWithAnOwner) {
  StartServer();
  DdeClient client(nullptr);
  // The server is running, so these two calls fail for want of an owner alone.
  EXPECT_EQ(client.Transact("NETSVC", "T", "x", -1, DdeClient::kPoke, -1), 0);
  EXPECT_EQ(client.Probe("NETSVC", "T"), 0);
  client.SetOwner(kOwner);
  EXPECT_EQ(client.Probe("NETSVC", "T"), 1);
  client.SetOwner(kOwner);  // the same owner keeps its instance
  EXPECT_EQ(client.Probe("NETSVC", "T"), 1);
  // The client's own address serves as a second, different owner; the client must still reach the
  // server after the change.
  client.SetOwner(&client);
  EXPECT_EQ(client.Probe("NETSVC", "T"), 1);
}

int g_pokes = 0;
dde::HDDEDATA CountPokes(dde::UINT type, dde::UINT, dde::HCONV, dde::HSZ, dde::HSZ, dde::HDDEDATA, dde::ULONG_PTR,
                         dde::ULONG_PTR) {
  // A nonzero answer accepts the conversation; without it no poke would arrive.
  if (type == dde::XTYP_CONNECT) return reinterpret_cast<dde::HDDEDATA>(1);
  if (type == dde::XTYP_POKE) ++g_pokes;
  return reinterpret_cast<dde::HDDEDATA>(dde::DDE_FACK);
}

TEST_F(DdeClientTest, ServiceNameReachesItsCallbackUntilUnregistered) {
  DdeServiceName name;
  ASSERT_EQ(name.Register("MYCLIENT", CountPokes, kOwner), 1);
  DdeClient client(kOwner);
  EXPECT_EQ(client.Transact("MYCLIENT", "MYCLIENT", "reply", -1, DdeClient::kPoke, 5000), 1);
  // The callback runs in this process, so the count can be read directly once Transact has
  // returned 1.
  EXPECT_EQ(g_pokes, 1);
  name.Unregister();
  // The same client reached this name a moment ago, so the 0 comes from the unregistering.
  EXPECT_EQ(client.Probe("MYCLIENT", "MYCLIENT"), 0);
  EXPECT_EQ(name.Register(nullptr, CountPokes, kOwner), 0);
}

}  // namespace
