#pragma once
// What the spooler's calls share in answering: the error they leave for
// GetLastError, and the parts of the records they place in the caller's
// buffer. Internal to the spooler library.
#include <cstddef>
#include <string>

#include "platform/spooler/printer_calls.h"

namespace spl {

inline BOOL Fail(uint32_t error) {
  SetLastError(error);
  return 0;
}

inline BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return 1;
}

// "\\server" of "\\server\printer"; empty for a local printer.
inline std::u16string ServerOf(const std::u16string& name) {
  if (name.compare(0, 2, u"\\\\") != 0) return {};
  return name.substr(0, name.find(u'\\', 2));
}

// The bytes a text takes in a caller's buffer, terminator included.
inline size_t TextBytes(const std::u16string& s) { return (s.size() + 1) * sizeof(char16_t); }

}  // namespace spl
