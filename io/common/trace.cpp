/*
 * Builds trace and data lines in fixed buffers and appends each to the file that the settings
 * name. ReadDebugSettings parses the profile into a fresh TraceSettings and then replaces
 * g_settings, which the writers read without a lock, so it must run before tracing starts and not
 * beside it. DebugTrace falls back to standard error when its file is unnamed or cannot be
 * written, while TraceData drops the line. Neither tests the class flags or the data level.
 */
#include "io/common/trace.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "io/common/log_file.h"
#include "platform/win/clock.h"
#include "platform/win/ini_file.h"
#include "platform/win/text.h"

namespace io {

namespace {

TraceSettings g_settings;

// A profile value read as into a buffer of `buffer` bytes.
std::string ReadSetting(std::u16string_view key, size_t buffer) {
  const auto value = win::ProfileGet(win::ProfilePath(u"iodbg.ini"), u"DebugMsg", key);
  if (!value) return {};
  std::string text = win::ToUtf8(*value);
  // Leaves out the byte a terminator would take: a size of 128 keeps at most 127 bytes of UTF-8.
  if (text.size() > buffer - 1) text.resize(buffer - 1);
  return text;
}

// The sum of a list of decimal numbers separated by blanks, '+' or ','.
uint16_t SumList(std::string_view list) {
  uint16_t sum = 0;
  size_t start = 0;
  // The <= lets an empty list or a trailing separator give one last empty item. Empty items, also
  // those between adjacent separators, add 0.
  while (start <= list.size()) {
    size_t end = list.find_first_of(" +,", start);
    if (end == std::string_view::npos) end = list.size();
    sum = static_cast<uint16_t>(sum + ParseDecimal(list.substr(start, end - start)));
    start = end + 1;
  }
  return sum;
}

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }
unsigned long ThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

// Appends to a fixed buffer; what does not fit is cut.
struct LineBuffer {
  char* text;
  size_t capacity;
  size_t used = 0;
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    AddV(format, args);
    va_end(args);
  }
  void AddV(const char* format, va_list args) {
    if (used + 1 >= capacity) return;
    const int n = std::vsnprintf(text + used, capacity - used, format, args);
    // vsnprintf returns the length the full text would have had, so the sum is clamped to what was
    // stored. With 5 of 512 bytes used and 2002 more wanted, used becomes 511.
    if (n > 0) used = std::min(capacity - 1, used + static_cast<size_t>(n));
  }
  std::string_view view() const { return {text, used}; }
};

void ToStandardError(std::string_view line) { (void)!::write(STDERR_FILENO, line.data(), line.size()); }

}  // namespace

const TraceSettings& Trace() { return g_settings; }

uint16_t ParseDecimal(std::string_view text) {
  uint16_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Wraps at 16 bits with each digit: 65537 reaches 6553, then 65530 + 7 is kept as 1.
    n = static_cast<uint16_t>(n * 10 + (c - '0'));
  }
  return n;
}

void ReadDebugSettings(std::string_view key) {
  TraceSettings s;
  s.key = std::string(key);
  s.flags = SumList(ReadSetting(win::FromUtf8(key), 512));
  s.data_level = SumList(ReadSetting(u"LogDataLevel", 512));
  s.log_file = ReadSetting(u"LogFile", 128);
  s.data_file = ReadSetting(u"LogDataFile", 128);
  g_settings = std::move(s);
}

void DebugTrace(const char* format, ...) {
  char text[kTraceLineBytes];
  LineBuffer line{text, sizeof text};
  const auto& s = g_settings;
  if (s.flags & kTraceIds) {
    const uint32_t tick = win::GetTickCount();
    line.Add("%08lX/%08lX  ", ProcessId(), ThreadId());
    line.Add("%5lu.%03lu  ", static_cast<unsigned long>(tick / 1000), static_cast<unsigned long>(tick % 1000));
  }
  if (!(s.flags & kTraceNoKey)) line.Add("%s: ", s.key.c_str());
  va_list args;
  va_start(args, format);
  line.AddV(format, args);
  va_end(args);
  if (!s.log_file.empty() && AppendToLogFile(line.view())) return;
  ToStandardError(line.view());
}

int AppendToLogFile(std::string_view text) { return AppendToNamedFile(g_settings.log_file, text) ? 1 : 0; }

void TraceData(std::string_view tag, uint32_t value, const void* data, uint32_t count) {
  const auto& s = g_settings;
  if (s.data_file.empty()) return;
  char ids[32];
  LineBuffer head{ids, sizeof ids};
  head.Add("%08lX/%08lX  ", ProcessId(), ThreadId());
  // The 146-character bound counts the line from its time field on.
  char text[kTraceLineBytes];
  LineBuffer line{text, sizeof text};
  const uint32_t tick = win::GetTickCount();
  // The precision keeps the read inside the tag, which need not end in a null, and cuts it at 64
  // characters; shorter tags are padded to 10.
  line.Add("%5lu.%03lu %-10.*s %8lX %5lu:", static_cast<unsigned long>(tick / 1000),
           static_cast<unsigned long>(tick % 1000), static_cast<int>(std::min<size_t>(tag.size(), 64)), tag.data(),
           static_cast<unsigned long>(value), static_cast<unsigned long>(count));
  if (data && count != 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The length is tested before a byte is added, so a line of exactly 146 still takes one more
    // and grows to 149. That is far below the buffer size, so the line end fits.
    for (uint32_t i = 0; i < count && i < 32 && line.used <= 146; ++i) line.Add(" %.2X", bytes[i]);
  }
  line.Add("\r\n");
  std::string whole(head.view());
  whole += line.view();
  // Ids and line are joined first so that they reach the file in a single append.
  AppendToNamedFile(s.data_file, whole);
}

}  // namespace io
