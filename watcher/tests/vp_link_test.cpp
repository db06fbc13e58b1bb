#include <gtest/gtest.h>

#include <string>

#include "engine/bidi.h"
#include "engine/common/settings_store.h"
#include "engine/printer_caps.h"
#include "engine/vp.h"
#include "watcher/lib/printer_context.h"
#include "watcher/lib/vp_link.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

using enginetest::ServedCaps;
using watchertest::Script;
using Link = watchertest::WatcherTest;

TEST_F(Link, ParallelAndNetworkPortsAttachToTheModelsPrinter) {
  for (PORTTYPE type : {kPortParallel, kPortNetwork}) {
    PrinterContext context;
    int32_t status = 1;
    VirtualPrinterLink link(&context, type, u"LPT1:", u"Office", 0, &status);
    EXPECT_EQ(status, 0) << type;
    ASSERT_TRUE(link.Valid()) << type;
    EXPECT_EQ(std::u16string(link.Model()), u"Brevant 600");
    EXPECT_EQ(link.Network(), type == kPortNetwork);
    VirtualPrinter* found = nullptr;
    EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &found), 0);
    EXPECT_EQ(found, link.Printer());
  }
  // The last link gone, the engine's printer is gone too.
  VirtualPrinter* found = nullptr;
  EXPECT_EQ(VPFindPointer(u"Brevant 600", u"LPT1", &found), -903);
}

TEST_F(Link, OtherPortTypesStayUnattachedAndEveryOperationAnswersNotValid) {
  for (PORTTYPE type : {kPortSerial, kPortDirect, kPortFile}) {
    PrinterContext context;
    int32_t status = 0;
    VirtualPrinterLink link(&context, type, u"COM1:", u"Office", 0, &status);
    EXPECT_EQ(status, -1101) << type;
    EXPECT_FALSE(link.Valid());
    _devstate state{};
    EXPECT_EQ(link.FindState(&state, 1, 2), -2);
    EXPECT_EQ(link.EnableTraps(1, 1030), -2);
    EXPECT_EQ(link.DisableTraps(1), -2);
    EXPECT_EQ(link.Control('C', 0, u"res"), -2);
    EXPECT_EQ(link.AddEvent(3), -2);
    EXPECT_EQ(link.DeleteEvent(3), -2);
    EXPECT_EQ(link.ClearEventList(), -2);
    EXPECT_EQ(link.SupportsTamber(), 0);
    // Asked of the engine whatever the link's state.
    EXPECT_EQ(link.Busy(), 901);
  }
  EXPECT_TRUE(log.Take().empty());
}

TEST_F(Link, TrapsAreEnabledOnceAndDisabledOnce) {
  PrinterContext context;
  VirtualPrinterLink link(&context, kPortParallel, u"LPT1:", u"Office", 0);
  ASSERT_TRUE(link.Valid());
  EXPECT_EQ(link.EnableTraps(77, 1030), 0);
  EXPECT_TRUE(link.TrapsEnabled());
  EXPECT_EQ(link.Printer()->TrapWindow(), 77u);
  EXPECT_EQ(link.EnableTraps(78, 1030), 0);  // already on: not asked again
  EXPECT_EQ(link.Printer()->TrapWindow(), 77u);
  EXPECT_EQ(link.DisableTraps(77), 0);
  EXPECT_FALSE(link.TrapsEnabled());
  EXPECT_EQ(link.Printer()->TrapWindow(), 0u);
  // Enabling with message 0 leaves the flag off.
  EXPECT_EQ(link.EnableTraps(77, 0), 0);
  EXPECT_FALSE(link.TrapsEnabled());
}

TEST_F(Link, FindStateFiltersTheStatusCode) {
  struct Case {
    uint32_t stateValue, statusCode, shownBefore;
    uint32_t wantState, wantCode;
  } cases[] = {
      {62, 0x11223344, 0, 62, 0},          // the printer's error text gives the code
      {62, 0x221B0052, 1, 62, 0},
      {21, 0x221B0052, 0, 21, 0x221B0052},  // not shown yet: kept
      {21, 0x221B0052, 1, 0, 0},            // shown once already: dropped
      {42, 0x11223344, 1, 42, 0x11223344},
  };
  for (const Case& c : cases) {
    PrinterContext context;
    context.shown221B = c.shownBefore;
    VirtualPrinterLink link(&context, kPortNetwork, u"LPT1:", u"Office", 0);
    Script() = {c.stateValue, c.statusCode, {}};
    _devstate state{};
    EXPECT_EQ(link.FindState(&state, 5, 2), 0);
    EXPECT_EQ(state.remote, 1u);  // the network flag is written before the call
    EXPECT_EQ(state.eventType, c.wantState) << c.stateValue << " " << c.statusCode;
    EXPECT_EQ(state.eventError, c.wantCode) << c.stateValue << " " << c.statusCode;
  }
}

TEST_F(Link, AFailingEngineCallIsAnsweredAsItIs) {
  PrinterContext context;
  VirtualPrinterLink link(&context, kPortParallel, u"LPT1:", u"Office", 0);
  log.Answer("FindState", -0x7000);  // bit 15 of the 16-bit status
  _devstate state{};
  EXPECT_EQ(link.FindState(&state, 5, 2), -0x7000);
  EXPECT_EQ(state.remote, 0u);
}

}  // namespace

namespace {

TEST_F(Link, TheContextOpensItsLinkByThePortType) {
  struct Case {
    const char16_t* port;
    PORTTYPE type;
    bool opened, valid;
    uint32_t usb;
  } cases[] = {
      {u"LPT1:", kPortParallel, true, true, 0},
      {u"LPTUSB1:", kPortParallel, true, true, 1},
      {u"COM1:", kPortSerial, true, false, 0},  // no printer status there, and no failure
  };
  for (const Case& c : cases) {
    PrinterContext context;
    context.Attach(u"Office", c.port);
    EXPECT_EQ(context.OpenEngineLink(), c.opened) << c.type;
    EXPECT_EQ(context.portType, c.type);
    EXPECT_EQ(context.link->Valid(), c.valid);
    EXPECT_EQ(context.usbPort, c.usb);
  }
  // A model without a printer in the engine: the link cannot attach.
  ServedCaps() = nullptr;
  PrinterContext context;
  context.Attach(u"Office", u"LPT2:");
  EXPECT_FALSE(context.OpenEngineLink());
}

}  // namespace

namespace {

// Serves capabilities as the capability files are found: by the model's
// name, or by a printer's name together with its port.
int32_t ServeModelOnly(const char16_t* name, const char16_t* port, PrinterCaps** out) {
  const bool found = std::u16string(name ? name : u"") == u"Brevant 600" || (port && port[0]);
  *out = found ? ServedCaps() : nullptr;
  return *out ? 0 : kCapErrNoFile;
}

TEST_F(Link, TwoWayStatusOfAPrinterTheUserNamedIsReadByItsModel) {
  const PrinterCapsProvider previous = SetPrinterCapsProvider(ServeModelOnly);
  caps.ui.value3 = 0x8;  // default two-way
  ASSERT_EQ(WriteWatcherIniWord(u"LPT1:", u"Brevant 600", u"CableTest", 2), 0);
  PrinterContext context;
  context.Attach(u"Office", u"LPT1:");
  EXPECT_TRUE(context.OpenEngineLink());
  EXPECT_EQ(context.bidiEnabled, 1u);
  // Nothing failed, so no internal error is kept in the common settings.
  int32_t status = 0;
  DriverSettings common(&status, u"Common");
  ASSERT_EQ(status, 0);
  EXPECT_EQ(common.RetrieveDWord(u"ErrorGlobalReturn"), 0u);
  char16_t file[64] = {};
  EXPECT_NE(common.RetrieveStr(u"ErrorSourceFile", file, 64), 0) << "an internal error was logged";
  SetPrinterCapsProvider(previous);
}

}  // namespace
