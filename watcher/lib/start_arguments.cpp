/*
 * Turns the monitor's command line into its start settings in two steps: ArgumentOfCommandLine
 * cuts out the text after the program name, and ParseStartArgument splits it into port, printer
 * and code.
 */
#include "watcher/lib/start_arguments.h"

#include <algorithm>
#include <climits>

namespace {

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Folds only a to z; other letters must match exactly.
bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Upper(x) == Upper(y);
         });
}

// A decimal number with an optional sign that fits 32 bits.
bool ParseCode(std::u16string_view text, int32_t* out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  // Empty text or a lone sign is no number.
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < u'0' || text[i] > u'9') return false;
    value = value * 10 + (text[i] - u'0');
    // One above INT32_MAX is let through for -2147483648; line by line this bound also keeps long
    // digit strings from overflowing 64 bits.
    if (value > int64_t(INT32_MAX) + 1) return false;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

std::u16string ArgumentOfCommandLine(std::u16string_view command_line) {
  command_line = command_line.substr(0, StartArguments::kCommandLineChars);
  std::u16string upper(command_line);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  // The upper-case copy has the same length, so the position found also fits the original, whose
  // case is kept.
  const size_t name = upper.find(u"WATCHER");
  if (name == std::u16string::npos) return {};
  const size_t blank = command_line.find(u' ', name);
  if (blank == std::u16string_view::npos) return {};
  return std::u16string(command_line.substr(blank + 1, StartArguments::kArgumentChars));
}

StartArguments ParseStartArgument(std::u16string_view argument) {
  StartArguments a;
  a.argument = std::u16string(argument.substr(0, StartArguments::kArgumentChars));
  if (a.argument.empty()) return a;
  // Matched with case; the code stays -1 here.
  if (a.argument == u"KillAll") {
    a.killAll = true;
    return a;
  }
  a.code = StartArguments::kNoCode;
  const std::u16string& s = a.argument;
  const size_t first = s.find(u',');
  a.port = s.substr(0, first);
  if (first != std::u16string::npos) {
    std::u16string rest = s.substr(first + 1);
    // "LPT1:,Laser,big,5" gives printer "Laser,big" and code 5. In "LPT1:,5" no second comma
    // exists, so "5" is the printer and the code stays 168.
    const size_t last = rest.rfind(u',');
    int32_t code = 0;
    if (last != std::u16string::npos && ParseCode(std::u16string_view(rest).substr(last + 1), &code)) {
      a.code = code;
      rest.resize(last);
    }
    a.printer = rest;
  }
  if (EqualNoCase(a.port, u"model?")) {
    a.modelGiven = true;
  } else {
    const bool unc = a.port.size() >= 2 && a.port[0] == u'\\' && a.port[1] == u'\\';
    // "LPT1:" becomes "LPT1".
    if (!unc && !a.port.empty() && a.port.back() == u':') a.port.pop_back();
  }
  return a;
}
