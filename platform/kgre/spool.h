#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/kgre/export.h"
#include "platform/kgre/types.h"

namespace kgre {

// The spooler behind a device's spooler handle. A test, or the whole-job
// runner, plugs one in; each write is one block of the kernel packet stream
// and the receiving side's answer comes back as the write's result.
class KGRE_API SpoolSink {
 public:
  virtual ~SpoolSink();
  virtual BOOL Write(const void* data, uint32_t bytes, uint32_t* written) = 0;
  // The printer data value of that name; false when absent.
  virtual bool PrinterData(const std::u16string& name, std::vector<uint8_t>* value);
  // The engine's page marks around each page it has the driver print
  // (StartPagePrinter and EndPagePrinter); nothing by default.
  virtual BOOL StartPage();
  virtual BOOL EndPage();
};

KGRE_API BOOL EngWritePrinter(SpoolSink* spooler, const void* data, uint32_t bytes, uint32_t* written);
// Answers 0, or an error value (2 when the value is absent, 234 when it
// does not fit; *needed is then its size).
KGRE_API uint32_t EngGetPrinterData(SpoolSink* spooler, const char16_t* name, uint32_t* type, void* data,
                                    uint32_t size, uint32_t* needed);

// Keeps each write as a block. A write can be made to fail (FALSE, nothing
// kept) or to report one byte short (kept as sent); `answer`, when set,
// gives the result of a successful write.
class KGRE_API RecorderSink : public SpoolSink {
 public:
  BOOL Write(const void* data, uint32_t bytes, uint32_t* written) override;
  bool PrinterData(const std::u16string& name, std::vector<uint8_t>* value) override;

  // The Nth write from now (1 = the next).
  void FailWrite(uint32_t nth) { fail_at_ = nth ? writes_ + nth : 0; }
  void ShortWrite(uint32_t nth) { short_at_ = nth ? writes_ + nth : 0; }
  void SetPrinterData(const std::u16string& name, std::vector<uint8_t> value) { data_[name] = std::move(value); }

  std::vector<std::vector<uint8_t>> blocks;
  std::function<BOOL(const uint8_t* data, uint32_t bytes)> answer;

 private:
  uint64_t writes_ = 0;
  uint64_t fail_at_ = 0;
  uint64_t short_at_ = 0;
  std::map<std::u16string, std::vector<uint8_t>> data_;
};

}  // namespace kgre
