/*
 * Lets a test drive a printer and check the exact sequence of calls that reach its back end. SetUp
 * publishes the fixture's log through ActiveLog() before it installs the two factory functions,
 * because they take no log argument and find it there. The objects they make write text lines such
 * as "enc.OpenJob" or "band.EndPage" into that log and return statuses that the test scripted
 * beforehand. A test therefore sets its answers, acts on job or vp, then compares what Take()
 * returns.
 */
#pragma once
// Test support for the virtual printer: an encapsulator that records every
// call in a shared log, a band renderer that only notes what it is handed,
// and a fixture whose printer "Office" on "LPT1:" gets both.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/common/per_printer.h"
#include "engine/common/settings_store.h"
#include "engine/dev_cont.h"
#include "engine/device/dencap.h"
#include "engine/device/dencap_factory.h"
#include "engine/device/event_wait.h"
#include "engine/devstate.h"
#include "engine/job_renderer.h"
#include "engine/tests/engine_fixture.h"
#include "engine/virtual_printer.h"
#include "platform/win/root.h"

namespace vptest {

// Calls in the order they came, from any thread; each names its maker's
// object ("enc" for the encapsulator, "band" for the renderer).
class CallLog {
 public:
  void Add(std::string call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  // Reading also empties the list, so the next Take() holds only later calls. Scripted answers
  // stay in force.
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(calls_, {});
  }
  // Scripted answers by call name; 0 when none.
  void Answer(const std::string& name, int32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[name] = status;
  }
  // An answer is not used up: it is given each time the name is asked for, until Answer() replaces
  // it. The name must match exactly: encapsulator methods are looked up bare, as "OpenJob", but
  // the renderer's carry their prefix, as "band.EndPage".
  int32_t AnswerOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = answers_.find(name);
    return it == answers_.end() ? 0 : it->second;
  }

 private:
  // Guards both the calls and the answers, since calls may come from other threads than the
  // test's.
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, int32_t> answers_;
};

inline std::string Num(int64_t v) { return std::to_string(v); }

class RecordingEncapsulator : public DeviceEncapsulator {
 public:
  // The log is borrowed and must outlive this object, whose destructor still writes to it.
  explicit RecordingEncapsulator(CallLog* log) : log_(log) {}
  ~RecordingEncapsulator() override { log_->Add("enc.Delete"); }

  int32_t OpenJob(DeviceContext*) override { return Call("OpenJob"); }
  int32_t CloseJob(DeviceContext*, int32_t abort) override { return Call("CloseJob", {abort}); }
  int32_t ReservedOpA() override { return Call("ReservedOpA"); }
  int32_t AdvanceRows(DeviceContext*, int32_t mode, int32_t distance) override {
    return Call("AdvanceRows", {mode, distance});
  }
  int32_t SetPageFormat(DeviceContext*, PUBLICPAGEDATA*, uint16_t x, uint16_t y, uint32_t value) override {
    return Call("SetPageFormat", {x, y, value});
  }
  int32_t FinishPageData(DeviceContext*) override { return Call("FinishPageData"); }
  int32_t TopOfPage(DeviceContext*, PUBLICPAGEDATA*) override { return Call("TopOfPage"); }
  int32_t SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA*, const uint8_t*, uint32_t) override {
    return Call("SetGraphicsMode");
  }
  int32_t StartRasterRow(DeviceContext*, uint16_t, uint16_t, int16_t*, uint32_t) override {
    return Call("StartRasterRow");
  }
  int32_t SendRasterPlane(DeviceContext*, const uint8_t*, uint32_t, uint32_t, uint16_t) override {
    return Call("SendRasterPlane");
  }
  int32_t ReservedOpB(uint32_t, uint32_t, uint32_t) override { return Call("ReservedOpB"); }
  int32_t ReceiveText(DeviceContext*, const DETextPlacement&) override { return Call("ReceiveText"); }
  int32_t SendBlockCommand(DeviceContext*, uint32_t code, uint32_t value) override {
    return Call("SendBlockCommand", {code, value});
  }
  int32_t GetBlockMessage(char*) override { return Call("GetBlockMessage"); }
  int32_t SetBlockMessage(const char*) override { return Call("SetBlockMessage"); }
  int32_t RegisterEventMessage(EVENT_TYPE event, DEWindow window, uint32_t message) override {
    return Call("RegisterEventMessage", {event, static_cast<int64_t>(window), message});
  }
  int32_t UnregisterEventMessage(EVENT_TYPE event, DEWindow window) override {
    return Call("UnregisterEventMessage", {event, static_cast<int64_t>(window)});
  }
  int32_t ReceiveRaw(DeviceContext*, const uint8_t*, uint32_t count) override { return Call("ReceiveRaw", {count}); }
  // The status monitor's way in: it keeps a prompt wait alive, and its
  // answers 7 to 9 end it as the event at the head of the list.
  int32_t FindState(_devstate* state, uint32_t, uint32_t query) override {
    wait.NoteQuery();
    if (query >= 7 && query <= 9) wait.Answer(query);
    // Only query 7 touches state, so the pointer must be valid for that query. This happens before
    // the call is logged, and whatever status is scripted for "FindState".
    if (query == 7) state->jobOpen = 0;
    return Call("FindState", {query});
  }
  int32_t ControlPrinter(uint32_t letter, uint32_t value, const char16_t*, const char16_t*) override {
    return Call("ControlPrinter", {letter, value});
  }
  int32_t SetEventClientHwnd(DEWindow window) override {
    return Call("SetEventClientHwnd", {static_cast<int64_t>(window)});
  }
  int32_t StartPage(DeviceContext*, PUBLICPAGEDATA*, uint32_t value) override { return Call("StartPage", {value}); }
  int32_t EndPage(DeviceContext*) override { return Call("EndPage"); }
  int32_t SetBandPosition(DeviceContext*, uint32_t position) override {
    return Call("SetBandPosition", {position});
  }
  int32_t DevInstall(const char16_t*, const char16_t*, const char16_t*) override { return Call("DevInstall"); }
  int32_t PrepareOpenJob() override { return Call("PrepareOpenJob"); }
  int32_t FinishOpenJob() override { return Call("FinishOpenJob"); }
  int32_t PickAndKick(DeviceContext*) override { return Call("PickAndKick"); }
  int32_t UseIO(uint32_t, DeviceContext*) override { return Call("UseIO"); }
  // There is no status to return, so an answer scripted for "FreeIO" has no effect.
  void FreeIO() override { Call("FreeIO"); }
  int32_t PageScanComplete(DeviceContext*, PUBLICPAGEDATA*) override { return Call("PageScanComplete"); }
  int32_t AddEvent(EVENT_TYPE event) override { return Call("AddEvent", {event}); }
  int32_t DeleteEvent(EVENT_TYPE event) override { return Call("DeleteEvent", {event}); }
  int32_t ClearEventList() override { return Call("ClearEventList"); }
  int32_t IsSupportedByTamber() override { return Call("IsSupportedByTamber"); }
  int32_t SendResourceStream(uint32_t, uint32_t, const char16_t*) override { return Call("SendResourceStream"); }

  // Public so that a test can reach the same wait object that FindState feeds.
  EventWait wait;

 private:
  // Logs the call and then looks up its status. AdvanceRows with mode 1 and distance 50 logs
  // "enc.AdvanceRows(1,50)" and returns the answer for "AdvanceRows". Arguments widen to 64 bits,
  // so a uint32_t of 4294967295 is not printed as -1.
  int32_t Call(const std::string& name, std::initializer_list<int64_t> args = {}) {
    std::string call = "enc." + name;
    // Without arguments the parentheses are left out, so expected text reads "enc.EndPage" and not
    // "enc.EndPage()".
    if (args.size() != 0) {
      call += '(';
      bool first = true;
      for (int64_t a : args) call += (first ? "" : ",") + Num(a), first = false;
      call += ')';
    }
    log_->Add(call);
    return log_->AnswerOf(name);
  }
  CallLog* log_;
};

// The band renderer's stand-in: notes each call; the top of the page goes on
// to the encapsulator as the renderer's contract says.
class BandSink : public JobRenderer {
 public:
  BandSink(CallLog* log, DeviceEncapsulator* enc) : log_(log), enc_(enc) { log_->Add("band.Make"); }
  ~BandSink() override { log_->Add("band.Delete"); }
  int32_t StartPage(DeviceContext*, PUBLICPAGEDATA*, uint16_t page, int32_t last, uint32_t value, uint16_t x,
                    uint16_t y) override {
    log_->Add("band.StartPage(" + Num(page) + "," + Num(last) + "," + Num(value) + "," + Num(x) + "," + Num(y) + ")");
    return 0;
  }
  // Logs nothing under "band."; with a recording encapsulator the log shows "enc.TopOfPage", and
  // the status is the one scripted for "TopOfPage".
  int32_t TopOfPage(DeviceContext* context, PUBLICPAGEDATA* page) override { return enc_->TopOfPage(context, page); }
  int32_t SetGraphicsMode(DeviceContext*, PUBLICPAGEDATA*, const BandInput&, const BandInput&) override {
    log_->Add("band.SetGraphicsMode");
    return 0;
  }
  int32_t ReceiveBitmaps(DeviceContext*, PUBLICPAGEDATA*, const BandInput& colour, const BandInput& black,
                         uint16_t* next, uint16_t* next2) override {
    // Both next positions are taken from the colour band alone: a colour.top of 200 sets each to
    // 300, whatever black.top is. They are written even when the scripted status is a failure.
    log_->Add("band.Bitmaps(" + Num(colour.top) + "," + Num(black.top) + ")");
    *next = *next2 = static_cast<uint16_t>(colour.top + 100);
    return log_->AnswerOf("band.Bitmaps");
  }
  int32_t ReceiveBlankBand(DeviceContext*, uint16_t height) override {
    log_->Add("band.Blank(" + Num(height) + ")");
    return 0;
  }
  int32_t ReceiveRaster(DeviceContext*, const RasterRows& rows) override {
    log_->Add("band.Raster(" + Num(rows.rowCount) + "," + Num(rows.explicitRows) + ")");
    return 0;
  }
  int32_t ReceiveText(DeviceContext*, const TEXTLISTELM*, int32_t) override {
    log_->Add("band.Text");
    return 0;
  }
  int32_t EndPage(DeviceContext*) override {
    log_->Add("band.EndPage");
    return log_->AnswerOf("band.EndPage");
  }

 private:
  // Both pointers are borrowed. The destructor uses only the log, so the encapsulator need only be
  // alive for TopOfPage.
  CallLog* log_;
  DeviceEncapsulator* enc_;
};

// Where the factories of a test find its log; the last encapsulator made.
inline CallLog*& ActiveLog() {
  // A reference to this static is returned, so that callers can assign through the function:
  // ActiveLog() = &log.
  static CallLog* log = nullptr;
  return log;
}
inline RecordingEncapsulator*& LastEncapsulator() {
  // Use it only while that encapsulator lives: deleting the object does not reset the pointer,
  // which changes at the next successful make or in TearDown.
  static RecordingEncapsulator* enc = nullptr;
  return enc;
}

inline int32_t MakeRecording(DeviceEncapsulator** out, PrinterCaps*, const char16_t*, const char16_t*) {
  const int32_t status = ActiveLog()->AnswerOf("make.Encapsulator");
  ActiveLog()->Add("make.Encapsulator");
  // A negative answer for "make.Encapsulator" plays a failed creation: the attempt is already
  // logged, but *out and LastEncapsulator() stay as they were. Zero or a positive status creates
  // the object and is passed on.
  if (status < 0) return status;
  LastEncapsulator() = new RecordingEncapsulator(ActiveLog());
  *out = LastEncapsulator();
  return status;
}

inline int32_t MakeSink(JobRenderer** out, DeviceContext*, DeviceEncapsulator* enc) {
  const int32_t status = ActiveLog()->AnswerOf("make.Band");
  // A refused renderer leaves no line in the log, because "band.Make" comes from the BandSink
  // constructor, which is not reached.
  if (status < 0) return status;
  *out = new BandSink(ActiveLog(), enc);
  return status;
}

// The printer "Office" of model "Brevant 600" on "LPT1:", made after its
// "TestHeader" setting was stored.
inline std::unique_ptr<VirtualPrinter> PrinterWithTestHeader(uint16_t mode) {
  int32_t st = 0;
  PerPrinter who(&st, u"LPT1:", u"Office");
  DriverSettings settings(&st, who);
  // EXPECT is used because gtest's ASSERT macros need a function returning void. A failed check is
  // reported, and the printer is still made and returned.
  EXPECT_EQ(settings.StoreWord(u"TestHeader", mode), 0);
  auto made = std::make_unique<VirtualPrinter>(u"LPT1:", u"LPT1:", u"Brevant 600", u"Office", &st);
  EXPECT_EQ(st, 0);
  return made;
}

// A printer "Office" of model "Brevant 600" on "LPT1:" with a back-end job
// context, its encapsulator recording and its renderer a band sink. No
// status monitor program is there unless a test puts one in place.
class VPTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Must come before anything can create a printer through the factories, as both dereference
    // this pointer.
    ActiveLog() = &log;
    previousEnc_ = SetEncapsulatorFactory(MakeRecording);
    previousRenderer_ = SetJobRendererFactory(MakeSink);
    std::error_code ec;
    // The error_code form does not throw, so a file that is already absent does not fail the
    // setup.
    std::filesystem::remove(win::DriversDir() / "watcher", ec);
    AddPrinter(u"Office", u"LPT1:", u"Brevant 600");
    DCSETUP s{};
    s.xRes = s.yRes = 600;
    s.paperSize1 = s.paperSize2 = 1;
    s.copyCount = 1;
    // A failure here ends SetUp and skips the test body, but gtest still runs TearDown, so
    // DCDestroy is then called on job as DCCreate left it.
    ASSERT_EQ(DCCreate(kDCNew, kDCSkipSettings, &job, u"Office", u"LPT1:", nullptr, &s, nullptr, 1, 0), 0);
    job.driverMode = kBackEnd;
    ASSERT_NE(job.printer, nullptr);
    vp = job.printer;
    // Discards what setup itself logged, so each test starts from an empty log.
    log.Take();
  }
  void TearDown() override {
    // The context goes first, while the log and the test factories are still in place. Destructors
    // run from here can still write their "Delete" lines.
    DCDestroy(&job, kDCRelease);
    SetJobRendererFactory(previousRenderer_);
    SetEncapsulatorFactory(previousEnc_);
    ActiveLog() = nullptr;
    LastEncapsulator() = nullptr;
    EngineTest::TearDown();
  }

  // Declared before job so that it is destroyed after it, since members are destroyed in reverse
  // order.
  CallLog log;
  DeviceContext job;
  // Borrowed from job.printer; the fixture does not delete it itself.
  VirtualPrinter* vp = nullptr;

 private:
  // The factories that were installed before SetUp, put back by TearDown so that later tests do
  // not get the recording ones.
  EncapsulatorFactory previousEnc_ = nullptr;
  JobRendererFactory previousRenderer_ = nullptr;
};

}  // namespace vptest
