/*
 * Checks the spooler's enumeration calls for ports, printers and a printer's driver against a root
 * that the tests fill through AddPort and AddPrinter. Each listing goes through Fetch, which runs
 * the size-then-fill protocol on a lambda that fixes the level, flags and server of one call.
 * Fetch returns shallow copies of the records, while buffer_ keeps the bytes behind them until the
 * next Fetch. Error cases call the spooler directly and read GetLastError straight after the
 * failing call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spooler/enum_calls.h"
#include "platform/spooler/faults.h"
#include "platform/spooler/port_table.h"
#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/file_util.h"
#include "platform/win/root.h"

namespace {

using testing_support::RootTest;

class Enumeration : public RootTest {
 protected:
  // Calls once for the size, once short by a byte, then for real.
  template <class R, class Call>
  std::vector<R> Fetch(Call call) {
    // returned starts at 7 so that the later check for 0 proves the failing call wrote it.
    uint32_t needed = 0, returned = 7;
    EXPECT_EQ(call(nullptr, 0, &needed, &returned), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(returned, 0u);
    // Words of 64 bits keep the records aligned for their pointer members. The division rounds up:
    // 20 bytes needed give 3 words, and 0 still gives one, so the data pointer is not null.
    buffer_.assign(needed / 8 + 1, 0);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer_.data());
    // With nothing needed, needed - 1 would wrap to 4294967295 and offer the call a huge buffer.
    if (needed) {
      EXPECT_EQ(call(bytes, needed - 1, &needed, &returned), 0);
    }
    // The exact size must be enough. The short call before it rewrote needed, so this also checks
    // that a refusal reports the full size again.
    EXPECT_NE(call(bytes, needed, &needed, &returned), 0);
    const R* records = reinterpret_cast<const R*>(bytes);
    // Only the structs are copied here. Text that the call placed in the buffer stays there, so
    // the caller must read it before the next Fetch.
    return std::vector<R>(records, records + returned);
  }
  std::vector<uint64_t> buffer_;
};

TEST_F(Enumeration, PortsCarryNamesMonitorAndTypeBits) {
  ASSERT_EQ(spl::AddPort({u"LPT1:", u"Local Port", u"Printer Port", spl::PORT_TYPE_WRITE | spl::PORT_TYPE_READ}), 0u);
  ASSERT_EQ(spl::AddPort({u"LPT2:", u"", u"", spl::PORT_TYPE_WRITE | spl::PORT_TYPE_REDIRECTED}), 0u);
  // Port names are compared without regard to case, so this is a duplicate of LPT1: and must not
  // become a third port below.
  EXPECT_EQ(spl::AddPort({u"lpt1:", u"", u"", 1}), spl::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(spl::AddPort({u"", u"", u"", 1}), spl::ERROR_INVALID_NAME);

  auto ports = Fetch<spl::PORT_INFO_2W>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPortsW(nullptr, 2, b, n, need, ret);
  });
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(std::u16string(ports[0].pPortName), u"LPT1:");
  EXPECT_EQ(std::u16string(ports[0].pMonitorName), u"Local Port");
  EXPECT_EQ(std::u16string(ports[0].pDescription), u"Printer Port");
  // Write is 1 and read is 2, which gives 3; the second port has write 1 and redirected 4, which
  // gives 5.
  EXPECT_EQ(ports[0].fPortType, 3u);
  EXPECT_EQ(std::u16string(ports[1].pPortName), u"LPT2:");
  EXPECT_EQ(ports[1].fPortType, 5u);

  uint32_t needed, returned;
  // The level is judged before the buffer: a null buffer at a good level would give
  // ERROR_INSUFFICIENT_BUFFER instead.
  EXPECT_EQ(spl::EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  EXPECT_EQ(spl::EnumPortsW(u"\\\\elsewhere", 2, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_NAME);

  ASSERT_EQ(spl::RemovePort(u"LPT1:"), 0u);
  // Removing a port twice fails with the same code as adding one with an empty name.
  EXPECT_EQ(spl::RemovePort(u"LPT1:"), spl::ERROR_INVALID_NAME);
  std::vector<spl::PortRecord> left;
  ASSERT_EQ(spl::ListPorts(&left), 0u);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].name, u"LPT2:");
}

TEST_F(Enumeration, AnEmptyRootHasNoPortsAndABrokenTableIsKept) {
  auto ports = Fetch<spl::PORT_INFO_2W>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPortsW(nullptr, 2, b, n, need, ret);
  });
  EXPECT_TRUE(ports.empty());

  const auto table = win::SpoolDir() / "ports.json";
  // This is well-formed JSON whose entry has a name and nothing else, so the refusal rests on the
  // entry and not on the syntax.
  const std::string garbage = "{\"ports\": [{\"name\": \"LPT1:\"}]}";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(table, garbage)));
  uint32_t needed, returned;
  EXPECT_EQ(spl::EnumPortsW(nullptr, 2, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_DATA);
  // Adding must fail too: writing a fresh table here would destroy the ports that someone could
  // still recover by hand. The byte comparison below proves the file is untouched.
  EXPECT_EQ(spl::AddPort({u"LPT3:", u"", u"", 1}), spl::ERROR_INVALID_DATA);
  EXPECT_EQ(win::ReadFile(table), garbage);
}

TEST_F(Enumeration, PrintersLevelFourSplitsLocalPrintersAndConnections) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant 600", {}, {}}), 0u);
  ASSERT_EQ(spl::AddPrinter({u"\\\\srv\\Lab", u"\\\\srv\\Lab", u"Brevant 600", {}, {}}), 0u);

  auto both = Fetch<spl::PRINTER_INFO_4W>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPrintersW(spl::PRINTER_ENUM_LOCAL | spl::PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, n, need, ret);
  });
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(std::u16string(both[0].pPrinterName), u"Office");
  EXPECT_EQ(both[0].pServerName, nullptr);
  EXPECT_EQ(both[0].Attributes, spl::PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(std::u16string(both[1].pPrinterName), u"\\\\srv\\Lab");
  // The server is the part of the connection's name before its last backslash: \\srv\Lab gives
  // \\srv. A local printer has a null server.
  EXPECT_EQ(std::u16string(both[1].pServerName), u"\\\\srv");
  EXPECT_EQ(both[1].Attributes, spl::PRINTER_ATTRIBUTE_NETWORK);

  auto connections = Fetch<spl::PRINTER_INFO_4W>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPrintersW(spl::PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, n, need, ret);
  });
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(std::u16string(connections[0].pPrinterName), u"\\\\srv\\Lab");

  uint32_t needed, returned;
  EXPECT_EQ(spl::EnumPrintersW(spl::PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  EXPECT_EQ(spl::EnumPrintersW(0x10, nullptr, 4, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_FLAGS);

  // The fault replaces the ERROR_INSUFFICIENT_BUFFER that this null buffer would otherwise get.
  ASSERT_EQ(spl::InjectFault("EnumPrintersW", spl::ERROR_NOT_ENOUGH_MEMORY, 1), 0u);
  EXPECT_EQ(spl::EnumPrintersW(spl::PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_NOT_ENOUGH_MEMORY);
}

TEST_F(Enumeration, PrintersLevelTwoCarryPortDriverAndPrintProcessor) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:,LPT2:", u"Brevant 600", {}, {}}), 0u);
  ASSERT_EQ(spl::AddPrinter({u"\\\\srv\\Lab", u"\\\\srv\\Lab", u"Brevant 800", {}, {}}), 0u);
  auto all = Fetch<spl::PRINTER_INFO_2W>([](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    return spl::EnumPrintersW(spl::PRINTER_ENUM_LOCAL | spl::PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, n, need, ret);
  });
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(std::u16string(all[0].pPrinterName), u"Office");
  // A printer with several ports reports them as the one comma-separated text it was added with.
  EXPECT_EQ(std::u16string(all[0].pPortName), u"LPT1:,LPT2:");
  EXPECT_EQ(std::u16string(all[0].pDriverName), u"Brevant 600");
  // No AddPrinter call here names a print processor, so this is the spooler's own default.
  EXPECT_EQ(std::u16string(all[0].pPrintProcessor), u"WinPrint");
  EXPECT_EQ(all[0].pServerName, nullptr);
  EXPECT_EQ(all[0].pDevMode, nullptr);
  EXPECT_EQ(all[0].Attributes, spl::PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_EQ(std::u16string(all[1].pServerName), u"\\\\srv");
  EXPECT_EQ(all[1].Attributes, spl::PRINTER_ATTRIBUTE_NETWORK);
}

TEST_F(Enumeration, DriverLevelOneNamesThePrintersDriver) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:", u"Brevant 600", {}, {}}), 0u);
  spl::HANDLE printer = nullptr;
  ASSERT_NE(spl::OpenPrinterW(u"Office", &printer, nullptr), 0);
  auto driver = Fetch<spl::DRIVER_INFO_1W>([&](uint8_t* b, uint32_t n, uint32_t* need, uint32_t* ret) {
    // GetPrinterDriverW has no count parameter, so the lambda supplies one: 1 on success and 0 on
    // failure, which is what Fetch checks after its failing calls.
    const spl::BOOL ok = spl::GetPrinterDriverW(printer, nullptr, 1, b, n, need);
    *ret = ok ? 1 : 0;
    return ok;
  });
  ASSERT_EQ(driver.size(), 1u);
  EXPECT_EQ(std::u16string(driver[0].pName), u"Brevant 600");
  uint32_t needed = 0;
  EXPECT_EQ(spl::GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_LEVEL);
  spl::ClosePrinter(printer);
  EXPECT_EQ(spl::GetPrinterDriverW(nullptr, nullptr, 1, nullptr, 0, &needed), 0);
  EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_HANDLE);
}

}  // namespace
