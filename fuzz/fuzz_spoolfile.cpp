#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/dev_cont.h"
#include "engine/page_scan.h"
#include "engine/spoolfil.h"
#include "fuzz/fuzz_files.h"
#include "platform/win/text.h"

// Failures are logged into the settings store; the fuzzer needs none of it.
extern "C" int32_t TlxLogInternalError(int32_t, const char16_t*, uint16_t) { return 0; }

namespace {

const std::string& Dir() {
  static const fuzz::ScratchDir dir("fuzz-spool-");
  return dir.path();
}

uint32_t LE(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Walks the file as the back-end pass does: the trailer found from the
// end, the context copy, the page table, and each page record.
void WalkJob(SpoolFile* f) {
  const int32_t size = SFGetSize(f);
  if (size < 4) return;
  uint8_t word[4];
  if (SFReadBytes(f, size - 4, 4, word) != 4) return;
  std::vector<uint8_t> context(kDCStoredSize);
  const int32_t at = static_cast<int32_t>(LE(word, 4));
  if (SFReadBytes(f, at, kDCStoredSize, context.data()) != kDCStoredSize) return;
  if (SFReadBytes(f, -1, 2, word) != 2) return;
  const uint32_t count = LE(word, 2);
  const int64_t table = int64_t{size} - 4 - 14 * int64_t{count};
  for (uint32_t i = 0; i < count && table >= 0; ++i) {
    uint8_t entry[14];
    if (SFReadBytes(f, static_cast<int32_t>(table + 14 * i), 14, entry) != 14) return;
    uint8_t number[2];
    if (SFReadBytes(f, static_cast<int32_t>(LE(entry + 2, 4)), 2, number) != 2) return;
    const uint32_t length = LE(entry + 6, 4);
    if (length >= 2 && SFSkipBytes(f, static_cast<uint16_t>(length - 2)) != 0) return;
    SFBytesLeft(f);
  }
}

// Reads a page-scan record after the first four bytes, which give the
// page's printable size (kept small).
void ReadPageScan(SpoolFile* f, const uint8_t* data, size_t size) {
  if (size < 4 || SFReadBytes(f, 4, 0, nullptr) != 0) return;
  PUBLICPAGEDATA page{};
  page.sheet.width = static_cast<uint16_t>(LE(data, 2) & 0x7FF);
  page.sheet.height = static_cast<uint16_t>(LE(data + 2, 2) & 0x7FF);
  page.sheet.landscapeAngle = data[0] & 1 ? 270 : 90;
  page.orientation = data[1] & 1 ? 2 : 1;
  page.yRes = 600;
  DeviceContext context;
  context.sizeMark = kDCStoredSize;
  PageScanInfo* info = nullptr;
  if (PSICreate(&context, &page, &info) != 0) return;
  uint32_t bytes = 0;
  if (PSIUnspoolPSInfo(info, &context, &page, f, &bytes) == 0) {
    uint16_t first = 0, last = 0;
    PSIGetNextKArea(info, &page, 0, &first, &last, 600);
  }
  PSIDestroy(&context, info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Dir() + "/job.tmp";
  fuzz::WriteInput(path, data, size);
  const std::u16string name = win::FromUtf8(path);
  SpoolFile* f = nullptr;
  if (SFCreateBackEndSpoolFile(&f, name.c_str()) == 0) {
    WalkJob(f);
    ReadPageScan(f, data, size);
  }
  // A back end deletes its file with itself.
  SFDestroySpoolFileObject(f);
  return 0;
}
