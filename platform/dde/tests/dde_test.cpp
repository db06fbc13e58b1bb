// DDE conversations within a thread and between processes.
#include "platform/dde/dde.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/wire.h"
#include "platform/testing/root_fixture.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/process.h"

namespace {

using namespace dde;
using testing_support::TestBinDir;

// The callback for instances that are only clients. A null answer is enough because such an
// instance registers no service.
HDDEDATA Quiet(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

// Gives each test a client instance, inst_, in a fresh root and, when the test calls StartServer,
// a helper process in server_. A fatal assertion in a helper method returns only from that method,
// so the calling test runs on.
class Dde : public testing_support::RootTest {
 protected:
  void SetUp() override {
    RootTest::SetUp();
    ASSERT_EQ(DdeInitializeW(&inst_, Quiet, CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS, 0), DMLERR_NO_ERROR);
  }
  // The client instance ends first, while the helper can still see its conversations close. The
  // helper is then killed and waited for before the base class takes down the root that holds its
  // socket and log. server_ stays null in tests that serve from this process.
  void TearDown() override {
    DdeUninitialize(inst_);
    if (server_) {
      server_->Kill();
      server_->Wait(5000);
    }
    RootTest::TearDown();
  }

  HSZ Hsz(const char* s) { return DdeCreateStringHandleA(inst_, s, CP_WINANSI); }

  // Starts the helper serving these services and waits until it is ready.
  void StartServer(const std::vector<std::string>& services) {
    // The first element fills argv[0]. The helper expects "serve" in argv[1], the ready file and
    // log next, and at least one service from argv[4] on.
    std::vector<std::string> args = {"dde_helper", "serve", (root() / "ready").string(), Log()};
    args.insert(args.end(), services.begin(), services.end());
    ASSERT_EQ(win::Process::Start(TestBinDir() / "dde_helper", args, &server_), win::Status::Ok);
    // The helper writes the ready file only after every service is registered, so once the file
    // exists a connect can find them. The wait gives up after 5000 sleeps of 2 ms, about ten
    // seconds.
    for (int i = 0; i < 5000 && !std::filesystem::exists(root() / "ready"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(std::filesystem::exists(root() / "ready"));
  }
  std::string Log() { return (root() / "server.log").string(); }

  // The server's log once it holds n lines (it answers asynchronous work
  // in its own time).
  std::vector<std::string> Lines(size_t n) {
    std::vector<std::string> lines;
    // Each turn reads the whole log again. When the tries run out, whatever was read is returned,
    // so a caller must check the size before indexing. The result can also hold more than n lines.
    for (int i = 0; i < 5000; ++i) {
      lines.clear();
      std::ifstream in(Log());
      for (std::string l; std::getline(in, l);) lines.push_back(l);
      if (lines.size() >= n) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return lines;
  }

  // Sends the text with its terminating zero: "do it" goes out as 6 bytes and an empty string as
  // 1. The helper's log drops that zero again. A null item is for executes, which name none.
  HDDEDATA Transact(HCONV c, const std::string& data, const char* item, UINT type, DWORD timeout = 5000) {
    return DdeClientTransaction(reinterpret_cast<const BYTE*>(data.c_str()), DWORD(data.size() + 1), c,
                                item ? Hsz(item) : nullptr, CF_TEXT, type, timeout, nullptr);
  }

  DWORD inst_ = 0;
  std::unique_ptr<win::Process> server_;
};

TEST_F(Dde, StringHandlesAreOnePerTextWithoutCaseAndCounted) {
  HSZ a = Hsz("WWW_OpenURL");
  HSZ b = DdeCreateStringHandleW(inst_, u"www_openurl", CP_WINUNICODE);
  EXPECT_EQ(a, b);
  EXPECT_EQ(DdeCmpStringHandles(a, Hsz("WWW_OPENURL")), 0);
  char buf[8];
  // The result is the full length, 11, although the 8-byte buffer takes only 7 characters and the
  // terminator.
  EXPECT_EQ(DdeQueryStringA(inst_, a, buf, sizeof buf, CP_WINANSI), 11u);
  EXPECT_STREQ(buf, "WWW_Ope");  // cut to fit
  EXPECT_EQ(DdeCreateStringHandleA(0, "x", CP_WINANSI), nullptr);  // no instance
  EXPECT_EQ(DdeCreateStringHandleA(inst_, "", CP_WINANSI), nullptr);
  // This text is used nowhere else in the test, so its count is one: the first free drops the
  // handle and the second finds nothing to free.
  HSZ c = Hsz("only-once");
  EXPECT_TRUE(DdeFreeStringHandle(inst_, c));
  EXPECT_FALSE(DdeFreeStringHandle(inst_, c));
}

TEST_F(Dde, ConversationWithAServerInAnotherProcess) {
  StartServer({"FAKESVC"});
  // Asks in lower case for a service registered in upper case, as service names match without
  // regard to case.
  HCONV c = DdeConnect(inst_, Hsz("fakesvc"), Hsz("Topic1"), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(Transact(c, "do it", nullptr, XTYP_EXECUTE), nullptr);
  EXPECT_NE(Transact(c, "payload", "Data_Struct", XTYP_POKE), nullptr);
  HDDEDATA r = Transact(c, "", "\"http://x\",, -1", XTYP_REQUEST);
  ASSERT_NE(r, nullptr);
  char got[64] = {};
  // "re:" is 3 characters, the item 15 and the terminating zero 1, which makes 19. The quotes,
  // commas and space in the item must come through unchanged.
  EXPECT_EQ(DdeGetData(r, reinterpret_cast<BYTE*>(got), sizeof got, 0), 19u);
  EXPECT_STREQ(got, "re:\"http://x\",, -1");
  EXPECT_TRUE(DdeFreeDataHandle(r));
  EXPECT_FALSE(DdeFreeDataHandle(r));
  EXPECT_TRUE(DdeDisconnect(c));
  EXPECT_FALSE(DdeDisconnect(c));
  // The connect line reads FAKESVC although the client asked for "fakesvc": the helper already
  // holds a handle for that text, and interning without regard to case gives back the same one.
  EXPECT_EQ(Lines(5), (std::vector<std::string>{"connect FAKESVC Topic1", "execute Topic1 do it",
                                                 "poke Topic1 Data_Struct payload",
                                                 "request Topic1 \"http://x\",, -1", "disconnect"}));
}

TEST_F(Dde, AsynchronousTransactionsArriveAfterAnImmediateDisconnect) {
  StartServer({"FAKESVC"});
  HCONV c = DdeConnect(inst_, Hsz("FAKESVC"), Hsz("T"), nullptr);
  ASSERT_NE(c, nullptr);
  DWORD id = 0;
  std::string cmd = "first";
  // The length 6 covers the five letters of "first" and the terminating zero.
  EXPECT_NE(DdeClientTransaction(reinterpret_cast<const BYTE*>(cmd.c_str()), 6, c, nullptr, CF_TEXT, XTYP_EXECUTE,
                                 TIMEOUT_ASYNC, &id),
            nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(Transact(c, "", "item", XTYP_REQUEST, TIMEOUT_ASYNC), nullptr);
  // A synchronous transaction after them skips their late answers.
  HDDEDATA r = Transact(c, "", "sync", XTYP_REQUEST);
  ASSERT_NE(r, nullptr);
  char got[16] = {};
  DdeGetData(r, reinterpret_cast<BYTE*>(got), sizeof got, 0);
  // Had the late answer to the earlier request been taken for this one, the text would be
  // "re:item".
  EXPECT_STREQ(got, "re:sync");
  DdeFreeDataHandle(r);
  EXPECT_NE(Transact(c, "last", nullptr, XTYP_EXECUTE, TIMEOUT_ASYNC), nullptr);
  DdeDisconnect(c);
  // The six lines are the connect, "first", the request for "item", the request for "sync", "last"
  // and the disconnect. The server takes one conversation's frames in order, so waiting for the
  // disconnect line means the rest are there too.
  auto lines = Lines(6);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "execute T first");
  EXPECT_EQ(lines[2], "request T item");
  EXPECT_EQ(lines[4], "execute T last");
}

TEST_F(Dde, NoConversationWithoutAServerThatAccepts) {
  EXPECT_EQ(DdeConnect(inst_, Hsz("NOBODY"), Hsz("T"), nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(inst_), DMLERR_NO_CONV_ESTABLISHED);
  StartServer({"FAKESVC"});
  // The service exists here, but the helper's callback returns null for the topic "Refuse". The
  // next connect fails earlier, as no server has registered that name.
  EXPECT_EQ(DdeConnect(inst_, Hsz("FAKESVC"), Hsz("Refuse"), nullptr), nullptr);
  EXPECT_EQ(DdeConnect(inst_, Hsz("OTHER"), Hsz("T"), nullptr), nullptr);
  EXPECT_EQ(DdeClientTransaction(nullptr, 0, nullptr, nullptr, CF_TEXT, XTYP_EXECUTE, 100, nullptr), nullptr);
  // A server that ended is no longer reached.
  server_->Kill();
  // Waits until the process is gone, so that the connect below cannot still reach it.
  server_->Wait(5000);
  EXPECT_EQ(DdeConnect(inst_, Hsz("FAKESVC"), Hsz("T"), nullptr), nullptr);
}

TEST_F(Dde, MalformedStreamsEndOnlyTheirConversation) {
  StartServer({"FAKESVC"});
  auto entries = wire::ReadServices();
  ASSERT_EQ(entries.size(), 1u);
  // The first stream lacks the "BDE1" mark. The second has a complete 24-byte header that claims
  // an item of 0x7fffffff bytes which never follow. Its length is passed explicitly because the
  // string constructor would otherwise stop at the first zero byte.
  for (const std::string& junk : {std::string("not a frame at all, not at all"),
                                 std::string("BDE1\x04\0\0\0\1\0\0\0\1\0\0\0\xff\xff\xff\x7f\0\0\0\0", 24)}) {
    int fd = wire::Connect(wire::DdeDir() / entries[0].socket);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL), ssize_t(junk.size()));
    char b;
    // Zero means the server closed the connection and -1 that it was reset, which can happen when
    // it closes with bytes unread. Either counts as hanging up. The call blocks until then.
    EXPECT_LE(::recv(fd, &b, 1, 0), 0);  // the server hangs up
    ::close(fd);
  }
  HCONV c = DdeConnect(inst_, Hsz("FAKESVC"), Hsz("T"), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(Transact(c, "still here", nullptr, XTYP_EXECUTE), nullptr);
  DdeDisconnect(c);
}

// A server and its client on one thread: the client's wait answers the
// server's callbacks.
struct Local {
  // Static, because the callback is a plain function and has no object to reach its state through.
  // Serve resets both members for each test that uses them.
  static inline DWORD inst = 0;
  static inline std::vector<std::string> seen;
  static HDDEDATA Callback(UINT type, UINT fmt, HCONV, HSZ topic, HSZ item, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
    char t[64] = {};
    DdeQueryStringA(inst, topic, t, sizeof t, CP_WINANSI);
    if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(1);
    if (type == XTYP_EXECUTE) {
      char d[64] = {};
      // Reading one byte less than the buffer holds keeps its last byte zero, so d is a terminated
      // string even when the data is longer.
      DdeGetData(data, reinterpret_cast<BYTE*>(d), sizeof d - 1, 0);
      seen.push_back(std::string(t) + ":" + d);
      // Busy without DDE_FACK: the server passes this on as a busy status, which the client sees
      // as a null result and DMLERR_BUSY.
      return reinterpret_cast<HDDEDATA>(DDE_FBUSY);
    }
    if (type == XTYP_REQUEST) return DdeCreateDataHandle(inst, reinterpret_cast<const BYTE*>("42"), 3, 0, item, fmt, 0);
    return nullptr;
  }
  // A new instance on this thread, serving "LOCAL".
  static void Serve() {
    seen.clear();
    inst = 0;
    // These assertions return only from Serve, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE. The fixture knows nothing of this instance, so each test that calls
    // Serve ends it itself.
    ASSERT_EQ(DdeInitializeW(&inst, Callback, 0, 0), DMLERR_NO_ERROR);
    ASSERT_NE(DdeNameService(inst, DdeCreateStringHandleA(inst, "LOCAL", CP_WINANSI), nullptr, DNS_REGISTER), nullptr);
  }
};

TEST_F(Dde, ServerAndClientOnOneThread) {
  ASSERT_NO_FATAL_FAILURE(Local::Serve());
  HCONV c = DdeConnect(inst_, Hsz("LOCAL"), Hsz("Here"), nullptr);
  ASSERT_NE(c, nullptr);
  HDDEDATA r = Transact(c, "", "answer", XTYP_REQUEST);
  ASSERT_NE(r, nullptr);
  DWORD n = 0;
  EXPECT_STREQ(reinterpret_cast<const char*>(DdeAccessData(r, &n)), "42");
  EXPECT_EQ(n, 3u);
  DdeFreeDataHandle(r);
  // A busy answer is no acknowledgement.
  EXPECT_EQ(Transact(c, "go", nullptr, XTYP_EXECUTE), nullptr);
  EXPECT_EQ(DdeGetLastError(inst_), DMLERR_BUSY);
  EXPECT_EQ(Local::seen, std::vector<std::string>{"Here:go"});
  DdeDisconnect(c);
  // Withdrawn, the service is no longer reached.
  EXPECT_NE(DdeNameService(Local::inst, nullptr, nullptr, DNS_UNREGISTER), nullptr);
  EXPECT_EQ(DdeConnect(inst_, Hsz("LOCAL"), Hsz("Here"), nullptr), nullptr);
  EXPECT_TRUE(DdeUninitialize(Local::inst));
}

// A server on a thread of its own, answering every request with 256 KB.
class BigServer {
 public:
  // The thread's id is published last, so when the constructor returns, s_inst is set and the
  // registration has been tried. The id is set even if initializing failed, so the constructor
  // does not spin forever; the test then finds no "BIG" entry.
  BigServer() {
    thread_ = std::thread([this] {
      DWORD inst = 0;
      if (DdeInitializeW(&inst, Callback, CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS, 0) == DMLERR_NO_ERROR)
        DdeNameService(inst, DdeCreateStringHandleA(inst, "BIG", CP_WINANSI), nullptr, DNS_REGISTER);
      s_inst = inst;
      thread_id_ = ui::GetCurrentThreadId();
      ui::MSG m;
      while (ui::GetMessageW(&m, nullptr, 0, 0)) ui::DispatchMessageW(&m);
      DdeUninitialize(inst);
    });
    while (!thread_id_) std::this_thread::yield();
  }
  // Ends the server's thread and with it the server.
  void Stop() {
    // WM_QUIT makes GetMessageW return zero, so the loop ends and the instance is uninitialized on
    // the thread that created it. Stop must run before the object goes, since destroying a
    // joinable std::thread terminates the process.
    ui::PostThreadMessageW(thread_id_, ui::WM_QUIT, 0, 0);
    thread_.join();
  }

 private:
  static HDDEDATA Callback(UINT type, UINT fmt, HCONV, HSZ, HSZ item, HDDEDATA, ULONG_PTR, ULONG_PTR) {
    if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(1);
    if (type != XTYP_REQUEST) return nullptr;
    const std::vector<BYTE> big(256 * 1024, 7);
    return DdeCreateDataHandle(s_inst, big.data(), DWORD(big.size()), 0, item, fmt, 0);
  }
  static inline std::atomic<DWORD> s_inst{0};
  std::atomic<ui::DWORD> thread_id_{0};
  std::thread thread_;
};

// A frame as a client writes it: "BDE1", kind, id, format, item and data
// lengths (little-endian), the item, the data.
std::string Frame(uint32_t kind, uint32_t id, const std::string& item, const std::string& data) {
  std::string f = "BDE1";
  // Writes the low byte first: an item length of 4 becomes the bytes 4, 0, 0, 0. With the mark,
  // the five numbers make a header of 24 bytes.
  for (uint32_t v : {kind, id, uint32_t(CF_TEXT), uint32_t(item.size()), uint32_t(data.size())})
    for (int i = 0; i < 4; ++i) f += char(v >> (8 * i));
  return f + item + data;
}

TEST_F(Dde, AClientThatStopsReadingLosesOnlyItsOwnConversation) {
  BigServer server;
  std::string socket;
  for (const auto& e : wire::ReadServices())
    if (e.service == u"BIG") socket = e.socket;
  ASSERT_FALSE(socket.empty());
  const int raw = wire::Connect(wire::DdeDir() / socket);
  ASSERT_GE(raw, 0);
  // A connect frame carries the topic as its item and the service as its data. The eight requests
  // after it, ids 2 to 9, call for 2 MB of answers in all.
  std::string out = Frame(1, 1, "T", "BIG");
  for (uint32_t id = 2; id < 10; ++id) out += Frame(4, id, "item", "");
  ASSERT_EQ(::send(raw, out.data(), out.size(), MSG_NOSIGNAL), ssize_t(out.size()));
  // It reads nothing: the server's answers fill its socket and stall.
  HCONV c = DdeConnect(inst_, Hsz("BIG"), Hsz("T"), nullptr);
  ASSERT_NE(c, nullptr);
  // The listener may be stuck sending to the raw client until that send reaches its bound, so this
  // request gets twice the usual timeout.
  HDDEDATA r = Transact(c, "", "item", XTYP_REQUEST, 10000);
  ASSERT_NE(r, nullptr);
  // With no buffer, DdeGetData copies nothing and returns the size.
  EXPECT_EQ(DdeGetData(r, nullptr, 0, 0), 256u * 1024);
  DdeFreeDataHandle(r);
  DdeDisconnect(c);
  server.Stop();  // its end waits for no client
  ::close(raw);
}

TEST_F(Dde, AStoppedServerWithAFullBacklogHoldsUpNobody) {
  StartServer({"FAKESVC"});
  auto entries = wire::ReadServices();
  ASSERT_EQ(entries.size(), 1u);
  // A stopped process keeps its listening socket but accepts nothing, so connections pile up until
  // the backlog is full and a plain blocking connect would hang.
  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  testing_support::FullBacklog full(wire::DdeDir() / entries[0].socket);
  ASSERT_TRUE(full.full());
  // Registering asks whether each server is still there, without waiting.
  ASSERT_NO_FATAL_FAILURE(Local::Serve());
  // The two entries are FAKESVC and LOCAL: a full backlog must not be mistaken for a dead server,
  // or registering would drop its entry.
  EXPECT_EQ(wire::ReadServices().size(), 2u) << "a stopped server is still there";
  EXPECT_EQ(DdeConnect(inst_, Hsz("FAKESVC"), Hsz("T"), nullptr), nullptr);
  EXPECT_EQ(DdeGetLastError(inst_), DMLERR_NO_CONV_ESTABLISHED);
  HCONV c = DdeConnect(inst_, Hsz("LOCAL"), Hsz("Here"), nullptr);
  EXPECT_NE(c, nullptr);
  DdeDisconnect(c);
  EXPECT_TRUE(DdeUninitialize(Local::inst));
}

}  // namespace

namespace {

// Globals, because the callback has no object to write to. They are never reset, so the count of
// one below holds only while a single test uses them, once per run.
std::atomic<uint32_t> g_partner{0};
std::atomic<int> g_pokes{0};
HDDEDATA RecordPartner(UINT type, UINT, HCONV conv, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) {
  if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(1);
  if (type != XTYP_POKE) return nullptr;
  // Has to be asked here: the partner is known only on the thread running the callback, and only
  // for the conversation it was called with.
  g_partner = DdeQueryPartnerProcessId(conv);
  ++g_pokes;
  return reinterpret_cast<HDDEDATA>(DDE_FACK);
}

TEST_F(Dde, ServerCallbackKnowsItsPartnersProcess) {
  DWORD server = 0;
  ASSERT_EQ(DdeInitializeW(&server, RecordPartner, CBF_SKIP_CONNECT_CONFIRMS | CBF_SKIP_DISCONNECTS, 0),
            DMLERR_NO_ERROR);
  HSZ name = DdeCreateStringHandleA(server, "PARTNERS", CP_WINANSI);
  ASSERT_NE(DdeNameService(server, name, nullptr, DNS_REGISTER), nullptr);
  HCONV c = DdeConnect(inst_, Hsz("PARTNERS"), Hsz("T"), nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(Transact(c, "x", "Data_Struct", XTYP_POKE), nullptr);
  EXPECT_EQ(g_pokes.load(), 1);
  // Client and server share this process, so the id taken from the socket's peer credentials is
  // the test's own.
  EXPECT_EQ(g_partner.load(), static_cast<uint32_t>(::getpid()));
  EXPECT_EQ(DdeQueryPartnerProcessId(c), 0u);  // outside the callback
  DdeDisconnect(c);
  DdeUninitialize(server);
}

}  // namespace
