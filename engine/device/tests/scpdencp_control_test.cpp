// The SCP back end's raw frames, printer control, status query, prompt
// waits and resource streams, against a real model on a spooler port.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/device/dencap_factory.h"
#include "engine/device/scp_device.h"
#include "engine/device/scpdencp.h"
#include "engine/device/tests/printer_link.h"
#include "engine/device/tests/scp_model_fixture.h"
#include "engine/devstate.h"
#include "engine/event_list.h"
#include "engine/tests/engine_fixture.h"
#include "platform/parport/device.h"
#include "platform/printer/command_stream.h"
#include "platform/printer/page_builder.h"
#include "platform/spooler/port_turn.h"
#include "platform/win/clock.h"
#include "platform/win/message_pump.h"
#include "platform/win/resource_file.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "platform/win/window_post.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Frame(uint8_t type, const Bytes& payload) {
  Bytes f{'$', type, static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Posts to the back end's windows, recorded.
struct Post {
  uint32_t window, message;
  uintptr_t wparam;
};
std::mutex g_postLock;
std::vector<Post> g_posts;

class Control : public scptest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_postLock);
      g_posts.clear();
    }
    static const win::WindowPoster poster{[](uint32_t w, uint32_t m, uintptr_t wp, intptr_t) {
                                            std::lock_guard<std::mutex> lock(g_postLock);
                                            g_posts.push_back({w, m, wp});
                                            return true;
                                          },
                                          [](uint32_t w) { return w == 77; }};
    win::SetWindowPoster(&poster);
    int32_t status = -1;
    enc = std::make_unique<SCPEncapsulator>(caps, u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
  }
  // Until the job's wait has begun, or has already ended: on the test
  // clock a wait that nobody answers is over in a moment.
  void UntilWaiting(const std::atomic<int32_t>& answer) const {
    while (!enc->Wait().Awaited(nullptr) && answer.load() == -1) std::this_thread::yield();
  }
  void TearDown() override {
    enc.reset();
    win::SetWindowPoster(nullptr);
    ModelTest::TearDown();
  }

  // Raw bytes given with the I/O taken for them: the job the printer got.
  Bytes Raw(std::initializer_list<Bytes> calls, std::vector<int32_t>* results = nullptr) {
    EXPECT_EQ(enc->UseIO(1, nullptr), 1);
    for (const Bytes& c : calls) {
      const int32_t r = enc->ReceiveRaw(nullptr, c.data(), static_cast<uint32_t>(c.size()));
      if (results) results->push_back(r);
    }
    enc->FreeIO();
    auto jobs = Jobs();
    return jobs.empty() ? Bytes{} : jobs.back();
  }

  // A resource module of the test in the printer-driver directory.
  static void PutModule(const std::string& stem, uint32_t type, uint32_t id, const Bytes& bytes) {
    win::ResourceWriter w;
    const auto path = win::DriversDir() / (stem + ".res");
    std::unique_ptr<win::ResourceTable> old;
    if (win::ResourceTable::Load(path, &old) == win::Status::Ok)
      for (uint32_t t : {276u, 277u})
        for (uint32_t i : old->Ids(t)) {
          auto b = old->Find(t, i);
          w.Add(t, i, Bytes(b->begin(), b->end()));
        }
    w.Add(type, id, bytes);
    const Bytes file = w.Build();
    ASSERT_EQ(win::WriteFileAtomic(path, std::string(file.begin(), file.end())), win::Status::Ok);
  }

  std::unique_ptr<SCPEncapsulator> enc;
};

// --- Raw frames ----------------------------------------------------------

TEST_F(Control, RawFramesAreSentAgainWhole) {
  const Bytes a = Frame(0, {'a', 'b', 'c'}), b = Frame(0, Bytes(300, 7));
  // Split after two header bytes, then two frames in one call.
  EXPECT_EQ(Raw({Bytes(a.begin(), a.begin() + 2), Bytes(a.begin() + 2, a.end()), Cat({b, a})}), Cat({a, b, a}));
}

TEST_F(Control, BytesAfterAFrameThatAreNoFrameAreDropped) {
  const Bytes a = Frame(0, {1, 2, 3});
  EXPECT_EQ(Raw({Cat({a, {'x', '$', 0, 0, 1, 9}})}), a);
}

TEST_F(Control, AFrameSplitInItsPayloadWaitsForTheRest) {
  const Bytes a = Frame(0, Bytes(5000, 3)), b = Frame(0, {9});
  const Bytes all = Cat({b, a});
  EXPECT_EQ(Raw({Bytes(all.begin(), all.begin() + 2000), Bytes(all.begin() + 2000, all.end())}), all);
}

TEST_F(Control, OversizedOrUnmarkedFramesAreRefused) {
  std::vector<int32_t> results;
  const Bytes big{'$', 0, 0x20, 0x05, 1, 2};  // 8,197 payload bytes: more than a frame holds
  const Bytes good = Frame(0, {4});
  EXPECT_EQ(Raw({big, {'#', 0, 0, 1, 5}, good}, &results), good);
  EXPECT_EQ(results, (std::vector<int32_t>{-14, -14, 0}));
}

TEST_F(Control, RawFramesWithoutIONeedNoPrinter) {
  const Bytes a = Frame(0, {1});
  EXPECT_EQ(enc->ReceiveRaw(nullptr, a.data(), static_cast<uint32_t>(a.size())), 0);
  EXPECT_TRUE(Jobs().empty());
}

// --- Status query --------------------------------------------------------

TEST_F(Control, BandPositionIsReportedInUnitsOf300) {
  enc->SetBandPosition(nullptr, 4);
  _devstate state;
  EXPECT_EQ(enc->FindState(&state, 0, 1), 0);
  EXPECT_EQ(state.bandPosition, 1200);
  EXPECT_EQ(state.valid, 1u);
}

// The network flag follows the port's kind from the start: a status monitor
// polls printers whose jobs run in other processes, so no job here has
// named the port.
TEST_F(Control, TheNetworkFlagIsThePortsKindBeforeAnyJob) {
  struct Case {
    const char16_t* port;
    uint32_t remote;
  } const cases[] = {{u"LPT1:", 0}, {u"COM2:", 0}, {u"FILE:", 1}, {u"\\\\srv\\Desk", 1}};
  for (const Case& c : cases) {
    int32_t status = -1;
    SCPEncapsulator e(caps, c.port, u"Desk", &status);
    ASSERT_EQ(status, 0);
    _devstate state{};
    state.remote = 7;
    EXPECT_EQ(e.FindState(&state, 0, 2), 0);
    EXPECT_EQ(state.remote, c.remote) << win::ToUtf8(c.port);
  }
}

TEST_F(Control, FinishedPagesCountDownUntilTheMonitorStops) {
  enc->SetEventClientHwnd(77);
  EXPECT_EQ(enc->ControlPrinter('m', 0, nullptr, nullptr), 0);
  EXPECT_EQ(enc->ControlPrinter('m', 0, nullptr, nullptr), 0);
  EXPECT_EQ(enc->ControlPrinter('o', 0, nullptr, nullptr), 0);
  EXPECT_EQ(enc->ControlPrinter('o', 0, nullptr, nullptr), 0);
  _devstate state;
  state.jobOpen = 1;
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(state.eventType, 5u);
  EXPECT_EQ(enc->PendingPages(), 1);
  EXPECT_EQ(state.jobOpen, 1u);
  EXPECT_TRUE(g_posts.empty());
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(enc->PendingPages(), 0);
  EXPECT_EQ(state.jobOpen, 0u);
  ASSERT_EQ(g_posts.size(), 1u);
  EXPECT_EQ(g_posts[0].window, 77u);
  EXPECT_EQ(g_posts[0].message, 1031u);
  // The list is empty now.
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(state.eventType, 0u);
}

TEST_F(Control, AMaintenanceTaskKeepsTheMonitorTracking) {
  enc->SetEventClientHwnd(77);
  enc->ControlPrinter('}', 0, nullptr, nullptr);
  enc->ControlPrinter('m', 0, nullptr, nullptr);
  enc->ControlPrinter('o', 0, nullptr, nullptr);
  _devstate state;
  state.jobOpen = 1;
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(state.jobOpen, 1u);
  EXPECT_TRUE(g_posts.empty());
  enc->ControlPrinter('~', 0, nullptr, nullptr);
  EXPECT_FALSE(enc->JobActive());
}

TEST_F(Control, EventDeliveryWaitsForTheJobToOpen) {
  enc->AddEvent(14);
  _devstate state;
  enc->PrepareOpenJob();
  EXPECT_EQ(enc->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.eventType, 0u);
  enc->FinishOpenJob();
  EXPECT_EQ(enc->FindState(&state, 0, 2), 0);
  EXPECT_EQ(state.eventType, 14u);
  EXPECT_NE(state.eventError, 0u);
}

TEST_F(Control, BlockMessageAndClearedQueries) {
  enc->SetBlockMessage("0c0200000");
  _devstate state;
  state.query3 = 5, state.query5 = 5, state.query6 = 5;
  state.text[0] = u'x';
  for (uint32_t q : {3u, 4u, 5u, 6u, 19u}) EXPECT_EQ(enc->FindState(&state, 0, q), 0);
  EXPECT_EQ(state.query3, 0u);
  EXPECT_EQ(state.query5, 0u);
  EXPECT_EQ(state.query6, 0u);
  EXPECT_EQ(state.text[0], 0);
  EXPECT_STREQ(state.blockMessage, "0c0200000");
  char text[20];
  EXPECT_NE(enc->GetBlockMessage(text), 0);
  // Nineteen characters fit beside the terminating zero; a twentieth is cut.
  for (const char* message : {"0123456789abcdefghi", "0123456789abcdefghij"}) {
    enc->SetBlockMessage(message);
    ASSERT_NE(enc->GetBlockMessage(text), 0);
    EXPECT_STREQ(text, "0123456789abcdefghi");
  }
  enc->SetBlockMessage(nullptr);
  EXPECT_EQ(enc->GetBlockMessage(text), 0);
}

// The status monitor reads the band position and the block message from
// its own thread while the job changes them.
TEST_F(Control, TheMonitorReadsJobStateWhileTheJobChangesIt) {
  std::atomic<bool> done{false};
  std::thread job([&] {
    for (uint32_t i = 0; i < 3000; ++i) {
      enc->SetBandPosition(nullptr, i % 5);
      enc->SetBlockMessage(i % 2 ? "11111111" : "22222222");
    }
    done = true;
  });
  int torn = 0;
  while (!done.load()) {
    _devstate state{};
    enc->FindState(&state, 0, 19);
    enc->FindState(&state, 0, 1);
    const std::string text(state.blockMessage);
    if (!text.empty() && text != "11111111" && text != "22222222") ++torn;
    if (state.bandPosition % 300 != 0 || state.bandPosition > 1200) ++torn;
  }
  job.join();
  EXPECT_EQ(torn, 0);
}

// --- Prompt waits --------------------------------------------------------

TEST_F(Control, APromptWaitEndsWithTheMonitorsAnswer) {
  enc->AddEvent(33);
  std::atomic<int32_t> answer{-1};
  std::thread job([&] { answer = enc->Wait().Await(nullptr, 33); });
  UntilWaiting(answer);
  // The monitor sees the prompt at the head and answers it.
  _devstate state;
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(state.eventType, 33u);
  EXPECT_EQ(enc->FindState(&state, 0, 8), 0);
  job.join();
  EXPECT_EQ(answer.load(), 8);
}

TEST_F(Control, AnAnswerToAnotherEventDoesNotEndTheWait) {
  win::ManualClock clock;
  enc->AddEvent(45);
  enc->AddEvent(49);  // the next sheet outranks the pen prompt
  std::atomic<int32_t> answer{-1};
  std::thread job([&] { answer = enc->Wait().Await(nullptr, 45); });
  UntilWaiting(answer);
  _devstate state;
  EXPECT_EQ(enc->FindState(&state, 0, 9), 0);
  // Nobody answers the prompt itself: the wait ends after its bound.
  job.join();
  EXPECT_EQ(answer.load(), -905);
}

TEST_F(Control, CancelAnswerEndsTheJob) {
  enc->ControlPrinter('}', 0, nullptr, nullptr);
  enc->AddEvent(45);
  std::atomic<int32_t> answer{-1};
  std::thread job([&] { answer = enc->Wait().Await(nullptr, 45); });
  UntilWaiting(answer);
  _devstate state;
  state.jobOpen = 1;
  EXPECT_EQ(enc->FindState(&state, 0, 11), 0);
  EXPECT_EQ(enc->FindState(&state, 0, 7), 0);
  job.join();
  EXPECT_EQ(answer.load(), 7);
  EXPECT_EQ(state.jobOpen, 0u);
  EXPECT_FALSE(enc->JobActive());
}

// --- Printer control and resource streams --------------------------------

TEST_F(Control, MaintenanceSendsBothStreamsAroundTheLevel) {
  // The second stream is 10,000 bytes: it goes in pieces of 4096, 4096 and
  // 1808 bytes that split its frames.
  const Bytes first = Frame(0, {0x11, 0x22});
  const Bytes second = Cat({Frame(0, Bytes(4996, 0x33)), Frame(0, Bytes(4996, 0x44))});
  PutModule("prtres", 276, 300, first);
  PutModule("prtres", 276, 301, second);
  EXPECT_EQ(enc->ControlPrinter('e', 300, u"LPT1:", u"PRTRES.DLL"), 0);
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const auto read = printer::ReadCommandStream(jobs[0].data(), jobs[0].size());
  ASSERT_TRUE(read.ok()) << read.message;
  // The first stream, the level command (386 with level byte 4), the
  // second stream with each frame whole.
  std::vector<std::string> seen;
  for (const auto& item : read.items) {
    if (item.type == printer::FrameType::Command && item.command.code == 386)
      seen.push_back("level " + std::to_string(item.command.U8(0)));
    else if (item.type == printer::FrameType::Data && item.data == Bytes({0x11, 0x22}))
      seen.push_back("first");
    else if (item.type == printer::FrameType::Data && item.data == Bytes(4996, 0x33))
      seen.push_back("second a");
    else if (item.type == printer::FrameType::Data && item.data == Bytes(4996, 0x44))
      seen.push_back("second b");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "level 4", "second a", "second b"}));
}

// The streams of the five printer-resource modules, as the status monitor
// and its control task send them: each reaches the printer whole, and the
// pages among them print.
TEST_F(Control, EveryStreamOfThePrinterModulesPrints) {
  struct Step {
    uint32_t letter, value;
    size_t pages;
  };
  struct Module {
    const char16_t* file;
    std::vector<Step> steps;
  };
  const std::vector<Step> cleaning_a = {{'n', 120, 1}, {'e', 122, 1}, {'f', 124, 1}};
  const std::vector<Step> cleaning_b = {{'n', 127, 1}, {'e', 127, 1}, {'f', 127, 1}};
  const std::vector<Step> alignment = {{'j', 116, 1}, {'j', 117, 1}, {'j', 118, 1}};
  auto with = [](std::vector<Step> a, const std::vector<Step>& b, uint32_t test_base) {
    a.insert(a.end(), b.begin(), b.end());
    a.push_back({'j', test_base, 1});
    a.push_back({'j', test_base + 1, 1});
    a.push_back({'j', 2112, 0});
    return a;
  };
  const Module modules[] = {
      {u"CVB87RES.DLL", with(cleaning_a, alignment, 130)}, {u"CVC10RES.DLL", with(cleaning_a, alignment, 132)},
      {u"QRTVX40R.DLL", with(cleaning_b, {}, 134)},        {u"CVC12RES.DLL", with(cleaning_a, {}, 136)},
      {u"CVPELRES.DLL", with(cleaning_b, {}, 138)},
  };
  for (const Module& m : modules)
    for (const Step& s : m.steps) {
      SCOPED_TRACE(testing::Message() << static_cast<char>(s.letter) << " " << s.value);
      const size_t before = Jobs().size();
      EXPECT_EQ(enc->ControlPrinter(s.letter, s.value, u"LPT1:", m.file), 0);
      const auto jobs = Jobs();
      ASSERT_EQ(jobs.size(), before + 1);
      const printer::PrintRun run = printer::PrintStream(jobs.back().data(), jobs.back().size(), {});
      ASSERT_TRUE(run.ok()) << run.error;
      ASSERT_EQ(run.pages.size(), s.pages);
      for (const auto& page : run.pages) {
        EXPECT_TRUE(page.ended);
        EXPECT_GT(page.planes[0].CountDots(), 0u);
      }
    }
  // A model without the other variant's streams answers -8 for them.
  EXPECT_EQ(static_cast<int16_t>(enc->ControlPrinter('n', 127, u"LPT1:", u"CVB87RES.DLL")), -8);
}

// What the status monitor is answered: a cleaning step ('n', 'e', 'f')
// answers its second stream, sent whether the first went out or not; a
// canned page ('j', 'r') answers 0, or the failure of its stream; both
// answer -16 when the printer cannot be reached.
TEST_F(Control, ControlAnswersTellTheMonitorWhatReachedThePrinter) {
  PutModule("prtres", 276, 401, Frame(0, {1}));
  PutModule("prtres", 276, 600, Frame(0, {2}));
  PutModule("prtres", 276, 601, Frame(0, {3}));
  struct Case {
    uint32_t letter, value;
    bool reachable;
    int32_t answer;
  };
  const Case cases[] = {
      {'n', 600, true, 0},  {'e', 600, true, 0},   {'f', 600, true, 0},    {'n', 400, true, 0},
      {'e', 401, true, -8}, {'j', 600, true, 0},   {'r', 401, true, 0},    {'j', 500, true, -8},
      {'n', 600, false, -16}, {'f', 600, false, -16}, {'j', 600, false, -16}, {'r', 600, false, -16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << char(c.letter) << " " << c.value << (c.reachable ? "" : " unreachable"));
    engine_test::FarPrinter far;
    far.unreachable = !c.reachable;
    int32_t status = -1;
    engine_test::LinkedEncapsulator linked(&far, caps, u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(linked.ControlPrinter(c.letter, c.value, u"LPT1:", u"PRTRES.DLL"), c.answer);
    // A page the model lacks makes no job at all.
    if (c.letter == 'j' && c.answer == -8) {
      EXPECT_TRUE(far.log->stream.empty());
    }
    // The second stream of a cleaning step goes out even without the first.
    if (c.letter == 'n' && c.value == 400) {
      const Bytes want = Cat({Frame(0, {1})});
      EXPECT_NE(std::search(far.log->stream.begin(), far.log->stream.end(), want.begin(), want.end()),
                far.log->stream.end());
    }
  }
  EXPECT_EQ(enc->ControlPrinter('j', 401, u"LPT1:", u"../../PRTRES.DLL"), 0);  // a name, not a path
}

// A stream goes to the raw-frame reader in pieces of 4096 bytes and the
// rest, with the progress before each piece; a stream of whole pieces still
// ends with its (empty) rest after the progress is full.
TEST_F(Control, StreamsGoInPiecesOf4096Bytes) {
  class Pieces : public SCPEncapsulator {
   public:
    using SCPEncapsulator::SCPEncapsulator;
    int32_t ReceiveRaw(DeviceContext* context, const uint8_t* bytes, uint32_t count) override {
      sizes.push_back(count);
      progress.push_back(Device() != nullptr ? Device()->controller()->protocol()->GetProgress() : ~0u);
      return SCPEncapsulator::ReceiveRaw(context, bytes, count);
    }
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> progress;
  };
  struct Case {
    uint32_t bytes;
    std::vector<uint32_t> sizes, progress;
  } cases[] = {
      {10000, {4096, 4096, 1808}, {0, 1228, 3000}},
      {8192, {4096, 4096, 0}, {0, 1500, 3000}},
      {8191, {4096, 4095}, {0, 3000}},
  };
  uint32_t resource = 900;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Two frames of the test's size.
    const uint32_t first = c.bytes / 2;
    PutModule("prtres", 276, resource,
              Cat({Frame(0, Bytes(first - 4, 0x33)), Frame(0, Bytes(c.bytes - first - 4, 0x44))}));
    int32_t status = -1;
    Pieces pieces(caps, u"LPT1:", u"Desk", &status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(pieces.UseIO(1, nullptr), 1);
    EXPECT_EQ(pieces.SendResourceStream(resource++, 0, u"PRTRES.DLL"), 0);
    EXPECT_EQ(pieces.sizes, c.sizes);
    EXPECT_EQ(pieces.progress, c.progress);
    EXPECT_EQ(pieces.Device()->controller()->protocol()->GetProgress(), 0u);
    pieces.FreeIO();
  }
}

TEST_F(Control, ResourcesAreTakenFromRespackWhenTheModuleHasNone) {
  PutModule("respack", 276, 700, Frame(0, {5, 6}));
  EXPECT_EQ(enc->ControlPrinter('r', 700, u"LPT1:", u"NOSUCH.DLL"), 0);
  const auto jobs = Jobs();
  ASSERT_FALSE(jobs.empty());
  const Bytes& job = jobs.back();
  const Bytes want = Frame(0, {5, 6});
  EXPECT_NE(std::search(job.begin(), job.end(), want.begin(), want.end()), job.end());
}

TEST_F(Control, AlignmentStepsReachThePrinter) {
  EXPECT_EQ(enc->ControlPrinter('s', (uint32_t{static_cast<uint8_t>(-12)} << 16) | 24, u"LPT1:", nullptr), 0);
  const auto jobs = Jobs();
  ASSERT_FALSE(jobs.empty());
  const auto read = printer::ReadCommandStream(jobs.back().data(), jobs.back().size());
  ASSERT_TRUE(read.ok()) << read.message;
  bool found = false;
  for (const auto& item : read.items)
    if (item.type == printer::FrameType::Command && item.command.code == 397) {
      found = true;
      EXPECT_EQ(static_cast<int8_t>(item.command.U8(0)), -2);
      EXPECT_EQ(static_cast<int8_t>(item.command.U8(1)), 1);
    }
  EXPECT_TRUE(found);
}

// The monitor's printouts (a test page, a cleaning step, an alignment) take
// the port's turn as print jobs do: while another writer holds the port,
// none of their bytes reach the printer; they go out once it is free. A
// caller that must not block here (the status monitor's own thread) waits
// for the turn itself first and lends it to the printout (PortTurnLoan).
TEST_F(Control, PrintoutsWaitForThePortsTurn) {
  PutModule("prtres", 276, 810, Frame(0, {7}));
  PutModule("prtres", 276, 811, Frame(0, {8}));
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  struct Case {
    char letter;
    uint32_t value;
    const char16_t* module;
  };
  for (const Case& c : {Case{'r', 810, u"PRTRES.DLL"}, Case{'e', 810, u"PRTRES.DLL"}, Case{'s', 24, nullptr}}) {
    SCOPED_TRACE(c.letter);
    uint32_t error = 0;
    std::shared_ptr<spl::PortTurn> holder = spl::PortTurn::Wait(u"LPT1", "another writer", 0, nullptr, &error);
    ASSERT_NE(holder, nullptr) << error;
    const size_t before = device.HostBytes().size();
    std::atomic<bool> done{false};
    int32_t answer = -1;
    std::thread printout([&] {
      answer = enc->ControlPrinter(static_cast<uint8_t>(c.letter), c.value, u"LPT1:", c.module);
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done);
    EXPECT_EQ(device.HostBytes().size(), before);
    holder.reset();
    printout.join();
    EXPECT_EQ(answer, 0);
    EXPECT_GT(device.HostBytes().size(), before);
  }
}

// A printout of the status monitor's thread runs that thread's messages
// as its stream goes out: a tick among them asks the same back end for the
// state, the progress and a cancel answer while the printout is half done,
// and is answered at once; the printout goes on and reaches the printer
// whole.
TEST_F(Control, APrintoutRunsTheThreadsMessagesAndATicksQueriesAreAnsweredMeanwhile) {
  const Bytes stream = Cat({Frame(0, Bytes(5000, 0x21)), Frame(0, Bytes(5000, 0x22))});
  PutModule("prtres", 276, 820, stream);
  PutModule("prtres", 276, 821, Frame(0, {9}));
  par::Device device("LPT1");
  ASSERT_TRUE(device.valid());
  static SCPEncapsulator* back_end = nullptr;
  static std::vector<int32_t> answers;
  back_end = enc.get();
  answers.clear();
  // The thread's window messages, as the monitor's tick would handle them.
  win::SetMessageDispatcher([](bool remove) {
    if (!remove || !back_end || answers.size() >= 9) return false;
    for (uint32_t query : {1u, 11u, 7u}) {
      _devstate state{};
      answers.push_back(back_end->FindState(&state, 0, query));
    }
    return true;
  });
  const int32_t result = enc->ControlPrinter('n', 820, u"LPT1:", u"PRTRES.DLL");
  win::SetMessageDispatcher(nullptr);
  back_end = nullptr;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(answers, std::vector<int32_t>(9, 0)) << "three ticks, each answered while the printout went out";
  const Bytes host = device.HostBytes();
  EXPECT_NE(std::search(host.begin(), host.end(), stream.begin(), stream.end()), host.end()) << "the stream whole";
}

TEST_F(Control, InformationOfTheWriteOnlyLink) {
  char version[16] = {};
  EXPECT_EQ(enc->GetFwVersion(version), -16);  // the link cannot be asked
  EXPECT_STREQ(version, "0.0");
  uint32_t size = 0;
  EXPECT_EQ(enc->GetBufferSize(&size), 480000u);
  EXPECT_EQ(size, 480000u);
  EXPECT_EQ(enc->GetIOUseCount(), 0);
}

TEST_F(Control, OtherLettersDoNothing) {
  EXPECT_EQ(enc->ControlPrinter('x', 1, nullptr, nullptr), 0);
  EXPECT_EQ(enc->ControlPrinter('v', 'a', nullptr, nullptr), 0);
  EXPECT_TRUE(Jobs().empty());
}

// --- Factory -------------------------------------------------------------

TEST_F(Control, TheFactoryMakesTheSCPBackEndForType4) {
  DeviceEncapsulator* made = nullptr;
  EXPECT_EQ(CreateDeviceEncapsulator(&made, caps, u"LPT1:", u"Desk"), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<SCPEncapsulator*>(made), nullptr);
  delete made;

  enginetest::FakeCaps other;
  other.encapsulator.value[7] = 3;
  made = reinterpret_cast<DeviceEncapsulator*>(1);
  EXPECT_EQ(CreateDeviceEncapsulator(&made, &other, u"LPT1:", u"Desk"), -1207);
  EXPECT_EQ(made, nullptr);
  other.encapsulatorStatus = -805;
  made = reinterpret_cast<DeviceEncapsulator*>(1);
  EXPECT_EQ(CreateDeviceEncapsulator(&made, &other, u"LPT1:", u"Desk"), -805);
  EXPECT_EQ(made, reinterpret_cast<DeviceEncapsulator*>(1));
}

}  // namespace
