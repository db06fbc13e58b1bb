/*
 * Checks how the installed printers of a model are found and turned into monitor contexts, from
 * the comma-separated port lists up to the choice of the current printer. The tests write
 * printers, driver entries and the saved printer into a test root, then compare what the library
 * reads back. Printer and port lists run in parallel, and a context is built for each port of each
 * printer. The fixture already supplies the printer "Office" on LPT1, of model Brevant 600, so it
 * comes first in the expected results. Injected spooler faults cover enumerations and port reads
 * that fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comsvc/cis_store.h"
#include "engine/common/util_status.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/spooler_types.h"
#include "platform/win/file_util.h"
#include "platform/win/registry.h"
#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/context_set.h"
#include "watcher/printers/comma_list.h"
#include "watcher/printers/installed_printers.h"
#include "watcher/tests/watcher_fixture.h"

namespace {

using Printers = watchertest::WatcherTest;

// CISStringList counts its items from 1, so the index runs up to and including Count().
std::vector<std::u16string> Items(const CISStringList& list) {
  std::vector<std::u16string> items;
  for (uint8_t i = 1; i <= list.Count(); ++i) items.emplace_back(list.Find(i));
  return items;
}

// Registers a driver module for a model as the system would. The order of calls matters to the
// tests: SystemModels is expected to return models in the order they were installed, not by name.
void InstallDriver(const std::u16string& model, const std::u16string& module) {
  ASSERT_EQ(win::Registry::SetValue(u"HKEY_LOCAL_MACHINE",
                                    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows NT x86\\Drivers"
                                    u"\\Version-2\\" + model,
                                    u"Driver", win::RegValue::Text(module)),
            win::Status::Ok);
}

TEST(CommaList, TokensAreCountedFoundAndMatchedWithoutTheirColon) {
  EXPECT_EQ(CountTokens(u""), 1u);
  EXPECT_EQ(CountTokens(u"LPT1:"), 1u);
  // The comma at the end opens a third, empty token, just as an empty text counts as one token.
  EXPECT_EQ(CountTokens(u"LPT1:,LPT2:,"), 3u);
  EXPECT_EQ(NthToken(u"LPT1:,LPT2:", 1), u"LPT1");
  EXPECT_EQ(NthToken(u"LPT1:,LPT2:", 2), u"LPT2");
  // Tokens are numbered from 1; both 0 and a number past the end give an empty text instead of an
  // error.
  EXPECT_EQ(NthToken(u"LPT1:,LPT2:", 3), u"");
  EXPECT_EQ(NthToken(u"LPT1:,LPT2:", 0), u"");
  EXPECT_EQ(NthToken(u"FILE::", 1), u"FILE:") << "one colon only";
  // Ports match without regard to case, but only as whole tokens: LPT alone does not find LPT1.
  EXPECT_TRUE(PortInList(u"lpt2", u"LPT1:,LPT2:"));
  EXPECT_TRUE(PortInList(u"LPT1", u"LPT1:,LPT2:"));
  EXPECT_FALSE(PortInList(u"LPT3", u"LPT1:,LPT2:"));
  EXPECT_FALSE(PortInList(u"LPT", u"LPT1:,LPT2:"));
  EXPECT_EQ(WithoutColon(u"COM1:"), u"COM1");
  EXPECT_EQ(WithoutColon(u""), u"");
}

TEST_F(Printers, OnlyPrintersOfTheModelAreListedInTableOrder) {
  AddPrinter(u"Pool", u"LPT1:,LPT2:", u"Brevant 600");
  AddPrinter(u"Elsewhere", u"LPT3:", u"Brevant 800");
  AddPrinter(u"Shouting", u"LPT3:", u"BREVANT 600");
  CISStringList names, ports;
  EXPECT_EQ(GetPrintersOfModel(u"Brevant 600", &names, &ports), 0);
  // "Shouting" is missing because model names are compared with their case.
  EXPECT_EQ(Items(names), (std::vector<std::u16string>{u"Office", u"Pool"}));
  // A printer's port list stays one entry here and loses only its last colon; splitting it into
  // ports is left to BuildContexts.
  EXPECT_EQ(Items(ports), (std::vector<std::u16string>{u"LPT1", u"LPT1:,LPT2"}));
  // Lists that are not empty, or no model, are refused.
  EXPECT_EQ(GetPrintersOfModel(u"Brevant 600", &names, &ports), kUtilFailed);
  CISStringList more_names, more_ports;
  EXPECT_EQ(GetPrintersOfModel(nullptr, &more_names, &more_ports), kUtilFailed);
  // EnumPrintersOfModel adds to what is there.
  EXPECT_EQ(EnumPrintersOfModel(u"Brevant 800", &names, &ports), 0);
  EXPECT_EQ(names.Count(), 3);
  EXPECT_EQ(std::u16string(ports.Find(3)), u"LPT3");
  // A model name is read up to 31 characters: a longer one names no model.
  const std::u16string longest = u"Brevant 600 of thirty-one chars", too_long = longest + u"!";
  ASSERT_EQ(longest.size(), 31u);
  AddPrinter(u"Longest", u"LPT4:", longest);
  AddPrinter(u"Too long", u"LPT4:", too_long);
  CISStringList long_names, long_ports, longer_names, longer_ports;
  EXPECT_EQ(EnumPrintersOfModel(longest.c_str(), &long_names, &long_ports), 0);
  EXPECT_EQ(Items(long_names), std::vector<std::u16string>{u"Longest"});
  // The 32-character name must not match "Longest" by being cut to 31, nor the printer that was
  // installed with the full name.
  EnumPrintersOfModel(too_long.c_str(), &longer_names, &longer_ports);
  EXPECT_EQ(longer_names.Count(), 0);
}

// Only the first 255 printers of the spooler's list are looked at: the
// 255th counts, the 256th does not.
TEST_F(Printers, TheFirst255PrintersAreLookedAt) {
  // Office is the first printer and this loop adds 253 more, so the next one added is number 255.
  for (int i = 2; i <= 254; ++i) AddPrinter(u"Other " + win::FromUtf8(std::to_string(i)), u"LPT2:", u"Brevant 800");
  AddPrinter(u"The 255th", u"LPT3:", u"Brevant 600");
  AddPrinter(u"The 256th", u"LPT4:", u"Brevant 600");
  CISStringList names, ports;
  EXPECT_EQ(GetPrintersOfModel(u"Brevant 600", &names, &ports), 0);
  EXPECT_EQ(Items(names), (std::vector<std::u16string>{u"Office", u"The 255th"}));
  EXPECT_EQ(Items(ports), (std::vector<std::u16string>{u"LPT1", u"LPT3"}));
}

TEST_F(Printers, AFailedEnumerationOrPortReadIsReported) {
  spl::InjectFault("EnumPrintersW", spl::ERROR_ACCESS_DENIED, 1);
  CISStringList names, ports;
  // The failed call leaves both lists empty, which the next call needs, as lists with entries are
  // refused.
  EXPECT_EQ(GetPrintersOfModel(u"Brevant 600", &names, &ports), kUtilFailed);
  EXPECT_EQ(names.Count(), 0);
  // The port of the one printer cannot be read: listed with an empty port.
  spl::InjectFault("GetPrinterW", spl::ERROR_ACCESS_DENIED, 1);
  // The call reports failure and still adds the name with an empty port, so both lists keep the
  // same length.
  EXPECT_EQ(GetPrintersOfModel(u"Brevant 600", &names, &ports), kUtilFailed);
  EXPECT_EQ(Items(names), std::vector<std::u16string>{u"Office"});
  EXPECT_EQ(Items(ports), std::vector<std::u16string>{u""});
}

TEST_F(Printers, EachPortOfEachPrinterGetsAContextAndTheCurrentOneIsChosen) {
  AddPrinter(u"Pool", u"LPT1:,LPT2:", u"Brevant 600");
  AddPrinter(u"Elsewhere", u"LPT3:", u"Brevant 800");
  std::vector<std::u16string> dialogs;
  ContextSetSteps steps;
  steps.createDialog = [&](PrinterContext& c) {
    dialogs.push_back(std::u16string(c.printerName) + u"," + c.portName);
    return true;
  };
  ContextSet set;
  // Office has one port and Pool two, which makes three contexts; Elsewhere is of another model.
  ASSERT_EQ(BuildContexts(u"Brevant 600", steps, &set), 3);
  EXPECT_EQ(dialogs, (std::vector<std::u16string>{u"Office,LPT1", u"Pool,LPT1", u"Pool,LPT2"}));
  ASSERT_TRUE(set.lock && set.lock->Valid());
  for (size_t i = 0; i < set.size(); ++i) {
    EXPECT_NE(set[i].link, nullptr) << i;
    EXPECT_GE(set[i].lockIndex, 0) << i;
  }
  EXPECT_EQ(set[0].lockIndex, set[1].lockIndex) << "one port, one lock";
  EXPECT_NE(set[1].lockIndex, set[2].lockIndex);

  EXPECT_EQ(ChooseCurrentContext(set, u"Pool", u"LPT2"), 2u);
  EXPECT_EQ(ChooseCurrentContext(set, u"", u""), 0u) << "no curprinter";
  ASSERT_EQ(WriteCurrentPrinter(u"Pool", u"LPT1"), 0);
  EXPECT_EQ(ChooseCurrentContext(set, u"", u""), 1u);
  // The saved printer is still Pool on LPT1, index 1. Getting 0 shows that names given by the
  // caller keep the saved one from being consulted, even when they match no context.
  EXPECT_EQ(ChooseCurrentContext(set, u"Pool", u"LPT9"), 0u) << "the command line's names hold, unmatched";

  // A failed dialog fails the build; no printer of the model gives none.
  ContextSet failing;
  steps.createDialog = [](PrinterContext&) { return false; };
  EXPECT_EQ(BuildContexts(u"Brevant 600", steps, &failing), kBuildFailed);
  ContextSet none;
  EXPECT_EQ(BuildContexts(u"Brevant 900", steps, &none), 0);
  EXPECT_EQ(none.lock, nullptr);
}

TEST_F(Printers, APrinterWhosePortCannotBeReadGetsOneContextWithoutPort) {
  spl::InjectFault("GetPrinterW", spl::ERROR_ACCESS_DENIED, 1);
  ContextSet set;
  // The engine has no printer on no port, so the link decides the build.
  BuildContexts(u"Brevant 600", {}, &set);
  // An empty port still counts as one port, so the printer is not dropped from the set.
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(std::u16string(set[0].printerName), u"Office");
  EXPECT_EQ(std::u16string(set[0].portName), u"");
}

TEST_F(Printers, CurrentPrinterNeedsBothParts) {
  std::u16string printer, port;
  EXPECT_FALSE(ReadCurrentPrinter(&printer, &port));
  CISErr err = 0;
  CrossInstanceStore store(&err, u"cvkvgl", 0);
  // A name without a comma, without a port or without a printer is treated as if nothing were
  // saved.
  for (const char16_t* text : {u"Office", u"Office,", u",LPT1"}) {
    ASSERT_EQ(store.StoreStr(u"curprinter", text), 0);
    EXPECT_FALSE(ReadCurrentPrinter(&printer, &port)) << win::ToUtf8(text);
  }
  ASSERT_EQ(WriteCurrentPrinter(u"Office", u"LPT1,x"), 0);
  ASSERT_TRUE(ReadCurrentPrinter(&printer, &port));
  EXPECT_EQ(printer, u"Office");
  EXPECT_EQ(port, u"LPT1,x") << "split at the first comma";
  // Read up to 260 characters: "Office," and a port of 253 fill them.
  for (const size_t port_chars : {253u, 254u}) {
    ASSERT_EQ(WriteCurrentPrinter(u"Office", std::u16string(port_chars, u'p')), 0);
    ASSERT_TRUE(ReadCurrentPrinter(&printer, &port));
    EXPECT_EQ(port, std::u16string(253, u'p')) << port_chars;
  }
}

TEST_F(Printers, WithoutArgumentsTheSavedPrinterOrTheFirstInstalledOneIsChosen) {
  PrinterChoice choice;
  EXPECT_FALSE(ChooseInstalledPrinter(&choice)) << "no driver of the system is installed";
  InstallDriver(u"Brevant 500", u"otherdrv.dll");
  InstallDriver(u"Brevant 800", u"kgraph.dll");
  InstallDriver(u"Brevant 600", u"KGRAPH.DLL");
  AddPrinter(u"Pool", u"LPT2:,LPT3:", u"Brevant 600");
  AddPrinter(u"Front", u"LPT2:", u"Brevant 800");
  AddPrinter(u"Foreign", u"LPT1:", u"Brevant 500");
  EXPECT_EQ(SystemModels(SystemDriver::kExact), (std::vector<std::u16string>{u"Brevant 800", u"Brevant 600"}));

  // The row with nothing saved has to come first, because each later one leaves its saved printer
  // in the store. Only "Pool,lpt3" is usable, and its port comes back as it was saved. The others
  // name a missing printer, a port that Pool doesn't have, and a printer whose driver is another
  // module. They fall back to the first system model, Brevant 800, and so to Front, although Pool
  // was added earlier.
  struct Case {
    const char16_t* saved;
    const char16_t *model, *printer, *port;
  } cases[] = {
      {nullptr, u"Brevant 800", u"Front", u"LPT2"},
      {u"Pool,lpt3", u"Brevant 600", u"Pool", u"lpt3"},
      {u"Vanished,LPT1", u"Brevant 800", u"Front", u"LPT2"},
      {u"Pool,LPT1", u"Brevant 800", u"Front", u"LPT2"},
      {u"Foreign,LPT1", u"Brevant 800", u"Front", u"LPT2"},
  };
  for (const Case& k : cases) {
    if (k.saved) {
      const std::u16string saved(k.saved);
      ASSERT_EQ(WriteCurrentPrinter(saved.substr(0, saved.find(u',')), saved.substr(saved.find(u',') + 1)), 0);
    }
    ASSERT_TRUE(ChooseInstalledPrinter(&choice));
    EXPECT_EQ(choice.model, k.model) << win::ToUtf8(k.saved ? k.saved : u"-");
    EXPECT_EQ(choice.printer, k.printer);
    EXPECT_EQ(choice.port, k.port);
  }
}

TEST(SystemModels, ThePrintAssistantTakesEveryDriverBeginningWithTheModule) {
  testing_support::TempRoot root;
  InstallDriver(u"Brevant 800", u"kgraph.dll");
  InstallDriver(u"Brevant 700", u"KGraph40.dll");
  InstallDriver(u"Brevant 500", u"otherdrv.dll");
  // A value is read up to 128 characters; a longer one names no module.
  InstallDriver(u"Brevant 650", u"KGRAPH" + std::u16string(122, u'x'));
  // "KGRAPH" and 122 more characters make 128, which is still read; 123 make 129, so Brevant 640
  // is left out below.
  InstallDriver(u"Brevant 640", u"KGRAPH" + std::u16string(123, u'x'));
  EXPECT_EQ(SystemModels(SystemDriver::kPrefix),
            (std::vector<std::u16string>{u"Brevant 800", u"Brevant 700", u"Brevant 650"}));
  // The exact form wants the whole file name, which shuts out KGraph40.dll.
  EXPECT_EQ(SystemModels(SystemDriver::kExact), std::vector<std::u16string>{u"Brevant 800"});
}

TEST_F(Printers, StatusDialogHandlesAreKeptInTheIniFileAsThirtyTwoBitWords) {
  ASSERT_EQ(StoreStatusDialogHandle(u"Office", u"LPT1", 0x12345678), 0);
  EXPECT_EQ(ReadStatusDialogHandle(u"Office", u"LPT1"), 0x12345678u);
  EXPECT_EQ(ReadStatusDialogHandle(u"Office", u"LPT2"), 0u);
  // Other programs read the file: the value is the word's bytes, low first.
  const auto text = win::ReadFile(win::RuntimeRoot() / "windows" / "WATCHER.INI");
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("[VglWndHandles]"), std::string::npos);
  // 0x12345678 is written as the bytes 78 56 34 12 in hex digits. The key joins printer and port
  // with a comma, and the port has no colon.
  EXPECT_NE(text->find("Office,LPT1=78563412"), std::string::npos) << *text;
  ASSERT_EQ(StoreStatusDialogHandle(u"Office", u"LPT1", 0), 0);
  // A stored 0 reads the same as a missing entry, so writing 0 is enough to withdraw a handle.
  EXPECT_EQ(ReadStatusDialogHandle(u"Office", u"LPT1"), 0u);
}

}  // namespace
