/*
 * Finds the program's name in an upper-cased copy of the line, then cuts the original text after
 * the next blank, so the fields keep their case. A line without the name or the blank returns the
 * struct's defaults. Numeric fields go through Decimal: a bad window or code leaves `numbers`
 * false, a bad flag merely becomes 0.
 */
#include "tools/watchtsk/lib/task_fields.h"

#include <vector>

namespace {

// 1288 / 2 = 644 characters, so the cut to 256 is the one that decides.
constexpr size_t kKeptChars = 1288 / sizeof(char16_t);
constexpr size_t kExaminedChars = 256;
constexpr size_t kFields = 7;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// A whole decimal number that fits 32 bits; false for anything else.
bool Decimal(const std::u16string& text, uint32_t* value) {
  // Ten digits cannot overflow v, so 4294967296 reaches the range check unwrapped.
  if (text.empty() || text.size() > 10) return false;
  uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  if (v > 0xFFFFFFFFu) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

TaskFields ParseTaskFields(std::u16string_view line) {
  TaskFields f;
  // Upper keeps the length, so an index found here also fits `line`.
  std::u16string upper(line);
  for (char16_t& c : upper) c = Upper(c);
  const size_t name = upper.find(u"WATCHTSK");
  if (name == std::u16string::npos) return f;
  const size_t blank = line.find(u' ', name);
  if (blank == std::u16string_view::npos) return f;
  std::u16string_view argument = line.substr(blank + 1, kKeptChars);
  argument = argument.substr(0, kExaminedChars);
  std::vector<std::u16string> fields(1);
  for (char16_t c : argument) {
    if (c == u',' && fields.size() < kFields)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  // Pads a short argument with empty fields, so index 6 exists.
  fields.resize(kFields);
  f.resource = fields[0];
  f.model = fields[1];
  f.port = fields[2];
  f.printer = fields[3];
  uint32_t code = 0;
  f.numbers = Decimal(fields[4], &f.window) && Decimal(fields[5], &code) && code <= 0xFFFF;
  f.code = static_cast<uint16_t>(code);
  uint32_t flag = 0;
  f.flag = Decimal(fields[6], &flag) ? flag : 0;
  return f;
}
