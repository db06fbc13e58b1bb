#pragma once
// setup's own messages: a built-in table of 22 rows, one per language, each
// of six 8-bit texts of 256 bytes, chosen by the system's default language.
#include <cstddef>
#include <cstdint>

namespace setup {

// The texts of a row, by their byte offset in the row.
enum MessageText : uint32_t {
  kMsgErrorCaption = 0,
  kMsgPreparingBold = 256,
  kMsgPreparingBody = 512,
  kMsgNotAdministrator = 768,
  kMsgWizardTitle = 1024,
  kMsgWrongSystem = 1280,
};

struct MessageRow {
  char text[6][256];
};
static_assert(sizeof(MessageRow) == 1536);

inline constexpr size_t kMessageRows = 22;

// The language code of a system language id: English 0x200 (UK) and
// 0x201, Chinese 0x202 (Taiwan) and 0x203, Canadian French 0x204, any
// other language its primary language number.
uint32_t LanguageCode(uint16_t lang_id);
// The row of a language code: the first row whose code matches, row 0
// when none does.
size_t MessageRowIndex(uint32_t code);
const MessageRow& MessageRowAt(size_t row);
// A text of a row, by its offset (a MessageText).
const char* MessageTextOf(size_t row, MessageText which);

}  // namespace setup
