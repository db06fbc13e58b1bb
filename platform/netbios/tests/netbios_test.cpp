/*
 * Exercises datagrams through the public Netbios call, with packets on real sockets, and the frame
 * parser directly. The fixture resets the adapter to a table of 12 names before a test, and its
 * helpers fill the control blocks for adding, sending and receiving. Asynchronous commands are
 * awaited by polling their completion code. Two tests put hand-made packets on the adapter's port,
 * and the LAN tests start helper processes as further computers. Blocks and buffers of receives
 * are locals, so a receive has to complete before they go out of scope.
 */
#include "platform/netbios/netbios.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/netbios/frame.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/process.h"

namespace {

using namespace nb;
using testing_support::RootTest;
namespace fs = std::filesystem;

// Pads with blanks to 16 bytes and cuts what is longer; no terminator is written.
void SetName(UCHAR* field, const std::string& name) {
  std::memset(field, ' ', kNameLength);
  std::memcpy(field, name.data(), std::min<size_t>(name.size(), kNameLength));
}

// The form SetName writes, as a string: SELF becomes its four letters and twelve blanks.
std::string Padded(const std::string& name) {
  std::string s(kNameLength, ' ');
  s.replace(0, std::min<size_t>(name.size(), kNameLength), name.substr(0, kNameLength));
  return s;
}

// Waits (in real time, bounded) for an asynchronous command to complete.
bool Done(const NCB& ncb, int ms = 3000) {
  // Counts the sleeps, not the clock: 3000 ms is 1500 rounds of 2 ms, and a busy machine may take
  // longer.
  for (int waited = 0; NcbCmdCplt(ncb) == NRC_PENDING; waited += 2) {
    if (waited >= ms) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class NetbiosTest : public RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ::unsetenv("BREVANT_LAN");
    // Faults sit in the process-wide adapter and would otherwise carry over from one test to the
    // next.
    test::ClearFaults();
    NCB reset{};
    reset.ncb_command = NCBRESET;
    // The size of the name table asked for; NameTableHoldsWhatResetGrants relies on this 12.
    reset.ncb_callname[2] = 12;
    ASSERT_EQ(Netbios(&reset), NRC_GOODRET);
  }
  void TearDown() override {
    test::ClearFaults();
    ::unsetenv("BREVANT_LAN");
    RootTest::TearDown();
  }

  UCHAR Add(const std::string& name, bool group = false) {
    NCB n{};
    n.ncb_command = group ? NCBADDGRNAME : NCBADDNAME;
    SetName(n.ncb_name, name);
    UCHAR code = Netbios(&n);
    // Each call overwrites the number, so a test that adds two names must save the first number
    // before the second call.
    last_num_ = n.ncb_num;
    return code;
  }
  UCHAR Send(UCHAR num, const std::string& to, const std::string& data) {
    NCB n{};
    n.ncb_command = NCBDGSEND;
    n.ncb_num = num;
    SetName(n.ncb_callname, to);
    n.ncb_buffer = reinterpret_cast<UCHAR*>(const_cast<char*>(data.data()));
    n.ncb_length = static_cast<WORD>(data.size());
    return Netbios(&n);
  }
  // Posts an asynchronous receive into buf.
  void Receive(NCB* n, UCHAR num, std::string* buf) {
    *n = NCB{};
    // The service thread writes to the block and the buffer later on, so neither may be moved,
    // resized or destroyed while the receive is pending.
    n->ncb_command = NCBDGRECV | kAsync;
    n->ncb_num = num;
    n->ncb_buffer = reinterpret_cast<UCHAR*>(buf->data());
    n->ncb_length = static_cast<WORD>(buf->size());
    // This code says only that the receive was accepted; its outcome comes through Done and
    // NcbRetcode.
    ASSERT_EQ(Netbios(n), NRC_GOODRET);
  }
  // Once a receive completed, ncb_length is the number of bytes received and no longer the size of
  // the buffer.
  static std::string Got(const NCB& n) { return std::string(reinterpret_cast<char*>(n.ncb_buffer), n.ncb_length); }

  UCHAR last_num_ = 0;
};

TEST_F(NetbiosTest, NameTableHoldsWhatResetGrants) {
  for (int k = 0; k < 12; ++k) ASSERT_EQ(Add("NAME" + std::to_string(k)), NRC_GOODRET) << k;
  // Twelve names fill the table, so the thirteenth finds no place.
  EXPECT_EQ(Add("ONEMORE"), NRC_NAMTFUL);
  // The table is still full here, so the answer shows that a duplicate is looked for before a free
  // place.
  EXPECT_EQ(Add("NAME3"), NRC_DUPNAME);
  EXPECT_EQ(Add("*"), NRC_NOWILD);
  NCB del{};
  del.ncb_command = NCBDELNAME;
  SetName(del.ncb_name, "NAME3");
  EXPECT_EQ(Netbios(&del), NRC_GOODRET);
  EXPECT_EQ(Netbios(&del), NRC_NOWILD);
  // The asynchronous form completes on the service thread, code last.
  NCB add{};
  // Takes the place that deleting NAME3 set free.
  add.ncb_command = NCBADDGRNAME | kAsync;
  SetName(add.ncb_name, "GROUP");
  EXPECT_EQ(Netbios(&add), NRC_GOODRET);
  ASSERT_TRUE(Done(add));
  EXPECT_EQ(NcbRetcode(add), NRC_GOODRET);
  EXPECT_NE(add.ncb_num, 0);
}

TEST_F(NetbiosTest, CommandsWithoutAServiceAreRefused) {
  struct Case {
    UCHAR command, lana, code;
  } cases[] = {{NCBCALL, 0, NRC_ILLCMD}, {NCBLISTEN, 0, NRC_ILLCMD}, {0x7F, 0, NRC_ILLCMD},
               {NCBADDNAME, 1, NRC_BRIDGE}, {NCBDGSEND, 0, NRC_ILLNN}, {NCBDGRECV, 0, NRC_ILLNN}};
  for (const Case& c : cases) {
    NCB n{};
    n.ncb_command = c.command;
    n.ncb_lana_num = c.lana;
    // SetUp left the name table empty, so 77 is no name's number and both datagram commands fail
    // on it. The bad adapter number is what fails NCBADDNAME.
    n.ncb_num = 77;
    SetName(n.ncb_name, "X");
    EXPECT_EQ(Netbios(&n), c.code) << int(c.command);
  }
}

TEST_F(NetbiosTest, DatagramReachesANameOfThisComputer) {
  ASSERT_EQ(Add("SENDER"), NRC_GOODRET);
  UCHAR sender = last_num_;
  ASSERT_EQ(Add("LISTENER", true), NRC_GOODRET);
  std::string buf(64, '\0'), small(4, '\0');
  NCB whole, part;
  // A receive for any name has to report which name was addressed; the check of ncb_num below
  // expects the number of LISTENER, the name added last.
  Receive(&whole, kAnyName, &buf);
  ASSERT_EQ(Send(sender, "LISTENER", "status record"), NRC_GOODRET);
  ASSERT_TRUE(Done(whole));
  EXPECT_EQ(NcbRetcode(whole), NRC_GOODRET);
  EXPECT_EQ(Got(whole), "status record");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.ncb_callname), 16), Padded("SENDER"));
  EXPECT_EQ(whole.ncb_num, last_num_);
  // A buffer too short gets the first bytes and code 6.
  Receive(&part, last_num_, &small);
  ASSERT_EQ(Send(sender, "LISTENER", "status record"), NRC_GOODRET);
  ASSERT_TRUE(Done(part));
  EXPECT_EQ(NcbRetcode(part), NRC_INCOMP);
  EXPECT_EQ(Got(part), "stat");
}

TEST_F(NetbiosTest, SizeLimitRefusesLargerDatagrams) {
  ASSERT_EQ(Add("SENDER"), NRC_GOODRET);
  // Nobody holds the name ANY: a datagram without a taker still counts as sent. The limit itself
  // is allowed, one byte more is not.
  EXPECT_EQ(Send(last_num_, "ANY", std::string(1024, 'x')), NRC_GOODRET);
  EXPECT_EQ(Send(last_num_, "ANY", std::string(1025, 'x')), NRC_BUFLEN);
  test::SetSizeLimit(512);
  EXPECT_EQ(Send(last_num_, "ANY", std::string(512, 'x')), NRC_GOODRET);
  EXPECT_EQ(Send(last_num_, "ANY", std::string(513, 'x')), NRC_BUFLEN);
}

TEST_F(NetbiosTest, DroppedAndDuplicatedFrames) {
  ASSERT_EQ(Add("SELF"), NRC_GOODRET);
  UCHAR self = last_num_;
  std::string a(16, '\0'), b(16, '\0');
  NCB first, second;
  Receive(&first, self, &a);
  Receive(&second, self, &b);
  // The one drop is used up by the first send, whose sender still gets a good code. The next frame
  // then arrives twice and fills both receives, which is why both hold the same text.
  test::DropFrames(1);
  ASSERT_EQ(Send(self, "SELF", "lost"), NRC_GOODRET);
  test::DuplicateFrames(1);
  ASSERT_EQ(Send(self, "SELF", "twice"), NRC_GOODRET);
  ASSERT_TRUE(Done(first));
  ASSERT_TRUE(Done(second));
  EXPECT_EQ(Got(first), "twice");
  EXPECT_EQ(Got(second), "twice");
}

TEST_F(NetbiosTest, ForcedCompletionCodes) {
  ASSERT_EQ(Add("SELF"), NRC_GOODRET);
  for (UCHAR code : {5, 6, 9, 10, 12, 24, 34, 36, 56, 64, 65, 66, 67, 68}) {
    std::string buf(8, '\0');
    NCB n;
    Receive(&n, last_num_, &buf);
    // The receive is pending already and no datagram is sent, so the forced code alone can
    // complete it.
    test::ForceCompletion(NCBDGRECV, code);
    ASSERT_TRUE(Done(n)) << int(code);
    EXPECT_EQ(NcbCmdCplt(n), code);
    EXPECT_EQ(NcbRetcode(n), code);
  }
  // A command yet to come takes the code without doing its work.
  test::ForceCompletion(NCBADDNAME, NRC_NORESOURCES);
  EXPECT_EQ(Add("OTHER"), NRC_NORESOURCES);
  // Succeeds only if the forced code was used up and the refused call before it left no name
  // behind; otherwise this would answer NRC_DUPNAME.
  EXPECT_EQ(Add("OTHER"), NRC_GOODRET);
}

TEST_F(NetbiosTest, CancelDeleteAndResetEndPendingReceives) {
  ASSERT_EQ(Add("SELF"), NRC_GOODRET);
  std::string buf(8, '\0');
  NCB n, cancel{};
  Receive(&n, last_num_, &buf);
  cancel.ncb_command = NCBCANCEL;
  // The block to cancel is passed through the buffer pointer.
  cancel.ncb_buffer = reinterpret_cast<UCHAR*>(&n);
  EXPECT_EQ(Netbios(&cancel), NRC_GOODRET);
  // Read without waiting: the receive must be complete by the time the cancel returns. The same
  // holds for the delete and the reset below.
  EXPECT_EQ(NcbCmdCplt(n), NRC_CMDCAN);
  // The receive has ended, so a second cancel finds nothing to end.
  EXPECT_EQ(Netbios(&cancel), NRC_CANOCCR);

  Receive(&n, last_num_, &buf);
  NCB del{};
  del.ncb_command = NCBDELNAME;
  SetName(del.ncb_name, "SELF");
  EXPECT_EQ(Netbios(&del), NRC_GOODRET);
  EXPECT_EQ(NcbCmdCplt(n), NRC_NAMERR);

  // SELF was deleted above and its number with it, so this receive listens for any name.
  Receive(&n, kAnyName, &buf);
  NCB reset{};
  reset.ncb_command = NCBRESET;
  EXPECT_EQ(Netbios(&reset), NRC_GOODRET);
  EXPECT_EQ(NcbCmdCplt(n), NRC_CMDCAN);
}

// The port this process's adapter takes datagrams on, from the LAN folder.
uint16_t OwnPort(const fs::path& lan) {
  // With the dash in the prefix, process 12 does not match the entry 123-4000.
  std::string prefix = std::to_string(::getpid()) + "-";
  for (const auto& e : fs::directory_iterator(lan)) {
    std::string name = e.path().filename().string();
    if (name.rfind(prefix, 0) == 0) return static_cast<uint16_t>(std::stoi(name.substr(prefix.size())));
  }
  return 0;
}

TEST_F(NetbiosTest, FrameFromAnUnlistedPortIsDropped) {
  ASSERT_EQ(Add("SELF"), NRC_GOODRET);
  std::string buf(32, '\0');
  NCB n;
  Receive(&n, last_num_, &buf);
  uint16_t port = OwnPort(root() / "run" / "netbios");
  ASSERT_NE(port, 0);
  wire::Frame f;
  std::string dest = Padded("SELF");
  std::copy(dest.begin(), dest.end(), f.dest.begin());
  f.source = f.dest;
  f.data = {'f', 'o', 'r', 'g', 'e', 'd'};
  std::vector<uint8_t> bytes = wire::EncodeFrame(f);
  // The socket is not bound, so the system picks its port on the first send, and no entry in the
  // LAN folder names that port.
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(bytes.size()));
  ::close(fd);
  // Sent after the unlisted frame to the same pending receive: had that frame been accepted, the
  // buffer would hold its text instead.
  ASSERT_EQ(Send(last_num_, "SELF", "listed"), NRC_GOODRET);
  ASSERT_TRUE(Done(n));
  EXPECT_EQ(Got(n), "listed");
}

// A port that was an adapter's is trusted only while that adapter is
// listed: once it ends, whatever binds the port next is a stranger.
TEST_F(NetbiosTest, APortIsForgottenWhenItsAdapterEnds) {
  ASSERT_EQ(Add("SELF"), NRC_GOODRET);
  const fs::path lan = root() / "run" / "netbios";
  // Has to be read before the second entry is made below; from then on two entries start with this
  // process id and OwnPort could return either.
  const uint16_t port = OwnPort(lan);
  ASSERT_NE(port, 0);
  wire::Frame f;
  std::string dest = Padded("SELF");
  std::copy(dest.begin(), dest.end(), f.dest.begin());
  f.source = f.dest;
  // Another adapter, listed for this process on a port of its own.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // The port stays 0, so bind picks a free one and getsockname tells which.
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof at;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len), 0);
  // The entry carries this test's own process id, so the process counts as running and only the
  // file decides whether the port is listed.
  const fs::path entry = lan / (std::to_string(::getpid()) + "-" + std::to_string(ntohs(at.sin_port)));
  // The temporary stream creates the empty file and closes it at once.
  std::ofstream{entry};
  sockaddr_in to = at;
  to.sin_port = htons(port);
  auto send = [&](const char* text) {
    f.data.assign(text, text + std::strlen(text));
    const std::vector<uint8_t> bytes = wire::EncodeFrame(f);
    ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  };
  std::string buf(32, '\0');
  NCB n;
  Receive(&n, last_num_, &buf);
  send("from the adapter");
  ASSERT_TRUE(Done(n));
  EXPECT_EQ(Got(n), "from the adapter");

  fs::remove(entry);  // the adapter ended; its port is anybody's
  Receive(&n, last_num_, &buf);
  // The same socket and port as before: only the removed entry sets this frame apart from the one
  // accepted above.
  send("forged");
  ASSERT_EQ(Send(last_num_, "SELF", "listed"), NRC_GOODRET);
  ASSERT_TRUE(Done(n));
  EXPECT_EQ(Got(n), "listed");
  ::close(fd);
}

TEST(NetbiosFrame, ReaderRefusesShortLyingAndOversizedFrames) {
  wire::Frame f;
  f.data.assign(10, 'd');
  std::vector<uint8_t> good = wire::EncodeFrame(f);
  // 38 header bytes and 10 of data.
  ASSERT_EQ(good.size(), 48u);
  EXPECT_EQ(good[36], 10);  // length, little-endian
  EXPECT_EQ(good[37], 0);
  wire::Frame out;
  EXPECT_TRUE(wire::ParseFrame(good.data(), good.size(), 1024, &out));
  // One byte less than a header.
  EXPECT_FALSE(wire::ParseFrame(good.data(), 37, 1024, &out));
  EXPECT_FALSE(wire::ParseFrame(good.data(), good.size() - 1, 1024, &out));
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(wire::ParseFrame(longer.data(), longer.size(), 1024, &out));
  // The frame is sound, but its 10 data bytes exceed a limit of 9.
  EXPECT_FALSE(wire::ParseFrame(good.data(), good.size(), 9, &out));
  // Comes last, since it spoils the frame that the checks above use.
  good[0] = 'X';
  EXPECT_FALSE(wire::ParseFrame(good.data(), good.size(), 1024, &out));
}

// Other computers: helper processes, each with a root of its own.
class NetbiosLanTest : public NetbiosTest {
 protected:
  struct Peer {
    std::unique_ptr<win::Process> process;
    fs::path out;
  };
  // Returns once the helper's ready file exists, which the helper writes after posting its
  // receive; a datagram sent sooner could find no receive waiting. It waits for 1000 rounds of 5
  // ms at most.
  Peer Start(const std::string& tag, const fs::path& lan, const std::string& name, bool group, int buflen,
             int wait_ms) {
    fs::path peer_root = root() / ("peer-" + tag);
    fs::create_directories(peer_root);
    fs::permissions(peer_root, fs::perms::owner_all, fs::perm_options::replace);
    Peer p;
    p.out = root() / (tag + ".out");
    fs::path ready = root() / (tag + ".ready");
    std::vector<std::string> args = {"netbios_helper", "recv", peer_root.string(), lan.string(), name,
                                     group ? "1" : "0", std::to_string(buflen), std::to_string(wait_ms),
                                     p.out.string(), ready.string()};
    EXPECT_EQ(win::Process::Start(testing_support::TestBinDir() / "netbios_helper", args, &p.process),
              win::Status::Ok);
    for (int k = 0; k < 1000 && !fs::exists(ready); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(fs::exists(ready)) << tag;
    return p;
  }
  static std::string Result(Peer& p) {
    // The output is read only after the helper has ended, so the line is complete.
    EXPECT_EQ(p.process->Wait(10000), 0);
    std::ifstream in(p.out);
    std::string line;
    std::getline(in, line);
    return line;
  }
};

TEST_F(NetbiosLanTest, GroupDatagramReachesEveryComputerOfTheLan) {
  fs::path lan = root() / "lan", other = root() / "other-lan";
  ::setenv("BREVANT_LAN", lan.c_str(), 1);
  // SetUp's reset ran before BREVANT_LAN was set, so the adapter is reset again under the new
  // folder.
  NCB reset{};
  reset.ncb_command = NCBRESET;
  ASSERT_EQ(Netbios(&reset), NRC_GOODRET);
  ASSERT_EQ(Add("SENDER"), NRC_GOODRET);
  Peer one = Start("one", lan, "WATCHERS", true, 64, 5000);
  Peer two = Start("two", lan, "WATCHERS", true, 64, 5000);
  Peer small = Start("small", lan, "WATCHERS", true, 3, 5000);
  // This peer is expected to hear nothing and run out its time, hence the shorter wait.
  Peer apart = Start("apart", other, "WATCHERS", true, 64, 1000);
  ASSERT_EQ(Send(last_num_, "WATCHERS", "printer ready"), NRC_GOODRET);
  EXPECT_EQ(Result(one), "0 13 printer ready");
  EXPECT_EQ(Result(two), "0 13 printer ready");
  // A 3-byte buffer takes the first 3 of 13 bytes and reports code 6, NRC_INCOMP.
  EXPECT_EQ(Result(small), "6 3 pri");
  EXPECT_EQ(Result(apart), "none");
  // Ended computers leave the LAN folder.
  ASSERT_EQ(Send(last_num_, "WATCHERS", "again"), NRC_GOODRET);
  // The send made the adapter go through the folder, which removes entries of ended processes; its
  // own entry is the one left.
  EXPECT_EQ(std::distance(fs::directory_iterator(lan), fs::directory_iterator()), 1);
}

}  // namespace
