/*
 * Creates files exclusively and builds temporary names on top of that. For a chosen number,
 * GetTempFileNameW lets CreateNewFile's exclusive open decide whether a name is free, so there is
 * no gap between checking and taking it.
 */
#include "platform/win/temp_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace win {

HFILE CreateNewFile(const char* path, bool* exists) {
  if (exists) *exists = false;
  if (!path || !*path) return HFILE_ERROR;
  std::string p(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  int fd;
  // O_EXCL also refuses a dangling link, so a planted link can never
  // redirect the new file elsewhere.
  do fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (exists) *exists = errno == EEXIST;
    return HFILE_ERROR;
  }
  return fd;
}

uint32_t GetTempFileNameW(const char16_t* path, const char16_t* prefix, uint32_t unique, char16_t* temp_name) {
  if (!path || !temp_name) return 0;
  std::u16string base(path);
  if (!base.empty() && base.back() != u'\\' && base.back() != u'/') base += u'\\';
  if (prefix)
    for (int i = 0; i < 3 && prefix[i]; ++i) base += prefix[i];

  auto name_of = [&base](uint32_t n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", n);
    return base + Widen(hex) + u".TMP";
  };
  auto deliver = [temp_name](const std::u16string& name) {
    name.copy(temp_name, name.size());
    temp_name[name.size()] = u'\0';
  };

  if (unique != 0) {
    unique &= 0xFFFF;
    std::u16string name = name_of(unique);
    // A name of 259 characters is the longest that leaves room for the terminator.
    if (name.size() >= MAX_PATH) return 0;
    deliver(name);
    return unique;
  }
  // 0xFFFF has the most digits a number can have, so this one check covers every name tried below.
  if (name_of(0xFFFF).size() >= MAX_PATH) return 0;
  uint32_t n = GetTickCount() & 0xFFFF;
  // Tries each number from 1 to 0xFFFF once, wrapping past 0, which would read as failure.
  for (uint32_t tries = 0; tries < 0xFFFF; ++tries, n = (n + 1) & 0xFFFF) {
    if (n == 0) n = 1;
    std::u16string name = name_of(n);
    bool exists = false;
    HFILE f = CreateNewFile(ToUtf8(name).c_str(), &exists);
    if (f != HFILE_ERROR) {
      _lclose(f);
      deliver(name);
      return n;
    }
    // Only a taken name is worth another number; a missing directory, say, would fail each time.
    if (!exists) return 0;
  }
  return 0;
}

}  // namespace win
