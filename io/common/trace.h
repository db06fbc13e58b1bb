#pragma once
// Optional diagnostic lines of the port stack's libraries, configured in
// "iodbg.ini" section [DebugMsg]. Each library that compiles this in has
// its own settings, read once as it is loaded.
#include <cstdint>
#include <string>
#include <string_view>

namespace io {

// Trace flags: the line starts with the process and thread ids and the
// tick time; the module key is left out. The other bits are classes that
// each library's call sites test.
inline constexpr uint16_t kTraceIds = 0x40;
inline constexpr uint16_t kTraceNoKey = 0x80;
// Data levels: lines written before a port operation, and after one.
inline constexpr uint16_t kDataBefore = 0x4;
inline constexpr uint16_t kDataAfter = 0x8;

// Trace lines are built in a buffer of this size; longer ones are cut.
inline constexpr size_t kTraceLineBytes = 512;

struct TraceSettings {
  std::string key;          // "VCM", "MLC": the flags' key and the lines' prefix
  uint16_t flags = 0;
  uint16_t data_level = 0;
  std::string log_file;     // empty: trace lines go to standard error
  std::string data_file;    // empty: no data lines
};

// This library's settings; read only once ReadDebugSettings has run.
const TraceSettings& Trace();
inline bool TraceOn(uint16_t bits) { return (Trace().flags & bits) != 0; }
inline bool DataOn(uint16_t bits) { return (Trace().data_level & bits) != 0; }

// Fills the settings from "iodbg.ini" [DebugMsg]: the flags are the sum of
// the list under `key`, the data level the sum of "LogDataLevel", and the
// file names come from "LogFile" and "LogDataFile".
void ReadDebugSettings(std::string_view key);

// The number formed by the leading decimal digits ("0x10" gives 0), held in
// 16 bits.
uint16_t ParseDecimal(std::string_view text);

// Writes one trace line: to the log file when one is named and can be
// written, else to standard error. Callers test the flags first.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// 1 when the text was appended to the log file, else 0.
int AppendToLogFile(std::string_view text);
// Writes one data line, with at most 32 of the bytes, to the data file;
// nothing when none is named or it cannot be written. Callers test the
// data level first.
void TraceData(std::string_view tag, uint32_t value, const void* data, uint32_t count);

}  // namespace io
