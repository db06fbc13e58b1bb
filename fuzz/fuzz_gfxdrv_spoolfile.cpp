// Front-end spool files as the back-end pass reads them: the trailer
// checked against the file's size, the context copy decoded and its output
// options derived, and each page-table entry handed to a page as its place
// in the file. The back end plays only files that pass these reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/dev_cont.h"
#include "engine/spoolfil.h"
#include "fuzz/fuzz_files.h"
#include "gfxdrv/back_end_pass.h"
#include "gfxdrv/ddipage.h"
#include "platform/win/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::ScratchRoot root("fuzz-gfxdrv-spoolfile-");
  const std::string path = root.path() + "/spool/input.tmp";
  fuzz::WriteInput(path, data, size);
  const std::u16string name = win::FromUtf8(path);
  // A file no live job wrote is refused unread.
  if (CreateBackEndSpoolFile(name.c_str(), u"LPT1", u"Desk") != kSFErrCreate) __builtin_trap();

  SpoolFile* file = nullptr;
  if (SFCreateBackEndSpoolFile(&file, name.c_str()) < 0) {
    if (file) SFDestroySpoolFileObject(file);
    return 0;
  }
  SpoolTrailer trailer;
  if (ReadSpoolTrailer(file, &trailer) == 0) {
    uint8_t stored[kDCStoredSize];
    if (SFReadBytes(file, static_cast<int32_t>(trailer.contextAt), kDCStoredSize, stored) == kDCStoredSize) {
      DeviceContext copy;
      DCDecode(stored, &copy);
      SavedJobOutputOptions(copy.layoutMode, copy.multiCopy, trailer.pageCount, copy.duplexMode, false);
    }
    for (uint16_t i = 0; i < trailer.pageCount; ++i) {
      SpoolPageEntry entry{};
      const uint32_t at = trailer.tableAt + i * uint32_t{sizeof entry};
      if (SFReadBytes(file, static_cast<int32_t>(at), sizeof entry, &entry) != sizeof entry) __builtin_trap();
      int32_t st = 0;
      DDIPage page(nullptr, static_cast<uint16_t>(i + 1), nullptr, &st);
      if (page.SetSpoolExtent(file, entry) < 0) __builtin_trap();  // the trailer check admitted it
    }
  }
  SFDestroySpoolFileObject(file);
  return 0;
}
