/*
 * Decodes the value's raw bytes into a name and keeps it when win::Module::Stem gives a stem for
 * it.
 */
#include "platform/spooler/user_mode_driver.h"

#include "platform/win/module.h"

namespace spl {

std::u16string UserModeDriverName(const PrinterRecord& printer) {
  const PrinterValue* v = printer.FindValue(u"SPLUserModePrinterDriver");
  if (!v || v->type != REG_SZ || v->data.size() % 2 != 0) return {};
  std::u16string text;
  for (size_t i = 0; i + 1 < v->data.size(); i += 2) {
    // The low byte comes first: 41 00 becomes 'A'.
    const char16_t c = static_cast<char16_t>(v->data[i] | (v->data[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return win::Module::Stem(text).empty() ? std::u16string() : text;
}

}  // namespace spl
