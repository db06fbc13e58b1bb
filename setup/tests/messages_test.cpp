/*
 * Pins the way from a system language id to the text the user sees. LanguageCode turns the id into
 * a code, MessageRowIndex finds the row for that code, and MessageTextOf takes one text out of the
 * row. The first two tests check the first two steps alone, the third chains all three, and the
 * last reads rows directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "setup/messages.h"

namespace {

using namespace setup;

TEST(SetupMessages, LanguageCodes) {
  struct Case {
    uint16_t id;
    uint32_t code;
  };
  // Most ids give their low ten bits, so 0x0407 becomes 0x07, but some regional ids have codes of
  // their own from 0x200 up: 0x040C stays 0x0C while 0x0C0C becomes 0x204.
  for (const Case& c : {Case{0x0409, 0x201}, Case{0x0809, 0x200}, Case{0x0C09, 0x201}, Case{0x0404, 0x202},
                        Case{0x0804, 0x203}, Case{0x0C04, 0x203}, Case{0x0C0C, 0x204}, Case{0x040C, 0x0C},
                        Case{0x0407, 0x07}, Case{0x0411, 0x11}, Case{0x0414, 0x14}, Case{0x0000, 0x00},
                        Case{0x07FF, 0x3FF}})  // the primary language is the low ten bits
    EXPECT_EQ(LanguageCode(c.id), c.code) << std::hex << c.id;
}

// The rows in their search order; the first match wins and unknown codes
// take row 0.
TEST(SetupMessages, RowsAreFoundByCodeInOrder) {
  struct Case {
    uint32_t code;
    size_t row;
  };
  // Row 0 answers both its own code 0x201 and codes without a row, such as 0x36; code 0x00 does
  // have a row, 21.
  for (const Case& c : {Case{0x201, 0}, Case{0x200, 1}, Case{0x14, 2}, Case{0x0B, 4}, Case{0x1D, 5}, Case{0x06, 6},
                        Case{0x07, 7}, Case{0x0C, 8}, Case{0x13, 9}, Case{0x11, 10}, Case{0x12, 11}, Case{0x202, 12},
                        Case{0x203, 13}, Case{0x05, 14}, Case{0x0A, 15}, Case{0x19, 17}, Case{0x10, 18},
                        Case{0x204, 19}, Case{0x205, 20}, Case{0x00, 21}, Case{0x36, 0}, Case{0x16, 0}})
    EXPECT_EQ(MessageRowIndex(c.code), c.row) << std::hex << c.code;
}

TEST(SetupMessages, SystemLanguagesGetTheirRows) {
  // German, Canadian French, a language without a row, and id 0.
  EXPECT_STREQ(MessageTextOf(MessageRowIndex(LanguageCode(0x0407)), kMsgErrorCaption), "Installationsfehler");
  EXPECT_EQ(MessageRowIndex(LanguageCode(0x0C0C)), 19u);
  EXPECT_STREQ(MessageTextOf(MessageRowIndex(LanguageCode(0x0436)), kMsgPreparingBold), "Preparing for Installation");
  // Id 0 gives code 0 and so row 21, whose texts are empty; it does not fall back to English as
  // 0x0436 does.
  const size_t none = MessageRowIndex(LanguageCode(0));
  for (MessageText t : {kMsgErrorCaption, kMsgPreparingBold, kMsgPreparingBody, kMsgNotAdministrator,
                        kMsgWizardTitle, kMsgWrongSystem})
    EXPECT_STREQ(MessageTextOf(none, t), "");
}

TEST(SetupMessages, EnglishRowsAsGiven) {
  for (size_t row : {size_t{0}, size_t{1}}) {
    const MessageRow& r = MessageRowAt(row);
    // Reading by byte offset pins the layout too: six texts, each starting 256 bytes after the one
    // before.
    const char* bytes = reinterpret_cast<const char*>(&r);
    EXPECT_STREQ(bytes + 0, "Installation Error");
    EXPECT_STREQ(bytes + 256, "Preparing for Installation");
    EXPECT_STREQ(bytes + 512, "Please wait while we prepare for the installation of the driver");
    EXPECT_STREQ(bytes + 768,
                 "You do not have Administrator rights.  This is required for the successful installation of the "
                 "driver.  Please log on as an Administrator before installing again.");
    EXPECT_STREQ(bytes + 1024, "CV Brevant Setup Wizard");
    EXPECT_STREQ(bytes + 1280,
                 "You are trying to run the wrong version of setup for this operating system.  Please use the "
                 "correct setup.exe for this operating system and try again.");
  }
  // Every other row but the last speaks: each text is there.
  for (size_t row = 2; row + 1 < kMessageRows; ++row)
    for (int t = 0; t < 6; ++t) EXPECT_GT(std::strlen(MessageRowAt(row).text[t]), 0u) << row << " " << t;
}

}  // namespace
