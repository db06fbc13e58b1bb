/*
 * Carries a driver's output and printer data queries to the SpoolSink behind the device. The free
 * functions turn away null sinks and zero the out counts first; RecorderSink keeps blocks in
 * memory and can fail or shorten a chosen write.
 */
#include "platform/kgre/spool.h"

#include <cstring>

#include "platform/kgre/errors.h"

namespace kgre {

SpoolSink::~SpoolSink() = default;

bool SpoolSink::PrinterData(const std::u16string&, std::vector<uint8_t>*) { return false; }

BOOL SpoolSink::StartPage() { return kTrue; }

BOOL SpoolSink::EndPage() { return kTrue; }

BOOL EngWritePrinter(SpoolSink* spooler, const void* data, uint32_t bytes, uint32_t* written) {
  EngineCall("EngWritePrinter");
  *written = 0;
  if (!spooler || (!data && bytes)) return kFalse;
  return spooler->Write(data, bytes, written);
}

uint32_t EngGetPrinterData(SpoolSink* spooler, const char16_t* name, uint32_t* type, void* data, uint32_t size,
                           uint32_t* needed) {
  EngineCall("EngGetPrinterData");
  constexpr uint32_t kFileNotFound = 2, kMoreData = 234, kRegBinary = 3;
  std::vector<uint8_t> value;
  *needed = 0;
  if (!spooler || !name || !spooler->PrinterData(name, &value)) return kFileNotFound;
  *needed = uint32_t(value.size());
  if (type) *type = kRegBinary;
  // needed and type are already set, so a caller can probe with size 0 and call again; an empty
  // value succeeds even with null data.
  if (value.size() > size || (!data && !value.empty())) return kMoreData;
  if (!value.empty()) std::memcpy(data, value.data(), value.size());
  return 0;
}

BOOL RecorderSink::Write(const void* data, uint32_t bytes, uint32_t* written) {
  // Failed writes count too. Numbering starts at 1, so a fail_at_ of 0 matches none; after three
  // writes, FailWrite(2) stores 5.
  uint64_t n = ++writes_;
  *written = 0;
  if (n == fail_at_) return kFalse;
  const auto* p = static_cast<const uint8_t*>(data);
  blocks.emplace_back(p, p + bytes);
  *written = n == short_at_ && bytes ? bytes - 1 : bytes;
  return answer ? answer(p, bytes) : kTrue;
}

bool RecorderSink::PrinterData(const std::u16string& name, std::vector<uint8_t>* value) {
  auto it = data_.find(name);
  if (it == data_.end()) return false;
  *value = it->second;
  return true;
}

}  // namespace kgre
