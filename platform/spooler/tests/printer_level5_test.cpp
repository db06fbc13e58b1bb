// GetPrinterW level 5: the printer's name and port.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/spooler/printer_calls.h"
#include "platform/spooler/printer_table.h"
#include "platform/testing/root_fixture.h"

namespace {

using testing_support::RootTest;

TEST_F(RootTest, LevelFiveCarriesNameAndPortBehindTheRecord) {
  ASSERT_EQ(spl::AddPrinter({u"Office", u"LPT1:,LPT2:", u"Brevant 600", {}, {}}), 0u);
  ASSERT_EQ(spl::AddPrinter({u"\\\\srv\\Lab", u"\\\\srv\\Lab", u"Brevant 600", {}, {}}), 0u);
  for (const auto& [name, port, attributes] :
       {std::tuple{u"office", u"LPT1:,LPT2:", spl::PRINTER_ATTRIBUTE_LOCAL},
        std::tuple{u"\\\\srv\\Lab", u"\\\\srv\\Lab", spl::PRINTER_ATTRIBUTE_NETWORK}}) {
    spl::HANDLE h = nullptr;
    ASSERT_NE(spl::OpenPrinterW(name, &h, nullptr), 0);
    uint32_t needed = 0;
    EXPECT_EQ(spl::GetPrinterW(h, 5, nullptr, 0, &needed), 0);
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INSUFFICIENT_BUFFER);
    // The spare element gives the misaligned call its room: needed bytes from bytes + 1 end one
    // byte past needed, still inside the vector. Elements of uint64_t keep bytes itself aligned
    // for the record.
    std::vector<uint64_t> buf((needed + 7) / 8 + 1);
    auto* bytes = reinterpret_cast<uint8_t*>(buf.data());
    EXPECT_EQ(spl::GetPrinterW(h, 5, bytes, needed - 1, &needed), 0);
    EXPECT_EQ(spl::GetPrinterW(h, 5, bytes + 1, needed, &needed), 0) << "misaligned";
    EXPECT_EQ(spl::GetLastError(), spl::ERROR_INVALID_PARAMETER);
    ASSERT_NE(spl::GetPrinterW(h, 5, bytes, needed, &needed), 0);
    const auto& info = *reinterpret_cast<const spl::PRINTER_INFO_5W*>(bytes);
    // The first printer is opened as office but was added as Office; the record has to carry the
    // name as stored, not as asked for.
    const std::u16string stored = name == std::u16string(u"office") ? u"Office" : name;
    EXPECT_EQ(std::u16string(info.pPrinterName), stored);
    EXPECT_EQ(std::u16string(info.pPortName), port);
    EXPECT_EQ(info.Attributes, attributes);
    // Each text takes two bytes a character and has its closing null. Office and LPT1:,LPT2: make
    // 6 + 1 + 11 + 1 = 19 characters, so 38 bytes follow the record.
    EXPECT_EQ(needed, sizeof(spl::PRINTER_INFO_5W) + 2 * (stored.size() + 1 + std::u16string(port).size() + 1));
    const auto* end = reinterpret_cast<const char16_t*>(bytes + needed);
    EXPECT_LE(info.pPortName + std::u16string(port).size() + 1, end) << "texts lie inside the buffer";
    spl::ClosePrinter(h);
  }
}

}  // namespace
