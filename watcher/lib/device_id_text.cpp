/*
 * Builds the display lines for a device ID by searching its text for known keys. Each key found
 * adds a labelled line, and the service digits are dug out of the status value last. An ID that
 * yields no line gets one fallback string instead.
 */
#include "watcher/lib/device_id_text.h"

namespace {

constexpr size_t kLongestValue = 127;

// The value after `key` up to ';' or the end; false when the key is absent.
bool Value(std::string_view id, std::string_view key, std::string_view* value, size_t limit = kLongestValue) {
  const size_t at = id.find(key);
  if (at == std::string_view::npos) return false;
  std::string_view rest = id.substr(at + key.size());
  *value = rest.substr(0, rest.find(';')).substr(0, limit);
  return true;
}

// 8-bit text, one character per byte.
std::u16string Wide(std::string_view text) {
  std::u16string out;
  // Going through unsigned char keeps a byte such as 0xE9 at U+00E9 where plain char is signed.
  for (char c : text) out += static_cast<char16_t>(static_cast<unsigned char>(c));
  return out;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The five digits after ",B" in the status value, or empty.
std::string_view ServiceDigits(std::string_view status) {
  // A failed candidate moves the search on by one character: in ",B12,B34567" the first try sees
  // "12,B3", the second returns "34567".
  for (size_t at = status.find(",B"); at != std::string_view::npos; at = status.find(",B", at + 1)) {
    const std::string_view digits = status.substr(at + 2, 5);
    bool all = digits.size() == 5;
    for (char c : digits) all = all && Digit(c);
    if (all) return digits;
  }
  return {};
}

}  // namespace

std::u16string DescribeDeviceId(std::string_view id, bool from_store,
                                const std::function<std::u16string(uint32_t)>& text) {
  id = id.substr(0, id.find('\0'));
  std::u16string out;
  const std::pair<std::string_view, uint32_t> keys[] = {{"MFG:", 3761}, {"DESCRIPTION:", 3762}, {"REV:", 3763}};
  for (const auto& [key, label] : keys) {
    std::string_view value;
    if (Value(id, key, &value)) out += text(label) + Wide(value) + u"\n";
  }
  std::string_view status;
  // The status value is taken without the 127-character limit, so digits far into it are still
  // found.
  if (Value(id, "VSTATUS:", &status, std::string_view::npos)) {
    const std::string_view digits = ServiceDigits(status);
    if (!digits.empty())
      out += text(3766) + (from_store ? u"E" : u"") + Wide(digits) + u"\n";
  }
  return out.empty() ? text(3765) : out;
}
