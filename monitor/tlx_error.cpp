/*
 * Saves the latest internal fault in the settings store and turns status numbers into the codes
 * that users see. The two halves share no state: the logger writes three values, and the error
 * dialog later reads the file and line back and asks the table for the code. A caller that wants
 * its own position quoted must therefore log before it has the status shown.
 */
#include "monitor/tlx_error.h"

#include <string>

#include "engine/common/settings_store.h"

int32_t TlxLogInternalError(int32_t status, const char16_t* source_file, uint16_t line) {
  // Keep only the name after the last '/', ':' or '\'.
  std::u16string name = source_file ? source_file : u"";
  const size_t cut = name.find_last_of(u"/:\\");
  // A name without a separator stays whole; "a/b:c.cpp" leaves "c.cpp".
  if (cut != std::u16string::npos) name.erase(0, cut + 1);

  int32_t err = 0;
  DriverSettings common(&err, u"Common");
  if (err != 0) return 0;
  common.StoreDWord(u"ErrorGlobalReturn", uint32_t(status));
  common.StoreWord(u"ErrorLineNumber", line);
  common.StoreStr(u"ErrorSourceFile", name.c_str());
  return 0;
}

namespace {

// Status ranges (inclusive) and the MonErrorCode they show; any status not
// listed shows the general fault.
constexpr struct {
  int32_t low, high;
  uint32_t code;
} kStatusTable[] = {
    {0, 0, 0},
    {2300, 2300, 0},
    {-2700, -2700, 0},
    {-2104, -2102, 0},
    {-2100, -2100, 0},
    {-1804, -1804, 0},
    {-1114, -1104, 0},
    {-1102, -1100, 0},
    {-9, -9, 0},
    {-7, -6, 0},
    {-2307, -2307, 0x11000041},
    {-2301, -2300, 0x11000041},
    {-2106, -2106, 0x11000041},
    {-805, -804, 0x11000041},
    {-206, -205, 0x11000041},
    {-8, -8, 0x11000041},
    {-2305, -2304, 0x12000001},
    {-2302, -2302, 0x12000001},
    {-1700, -1700, 0x12000001},
    {-503, -503, 0x12000001},
    {-2105, -2105, 0x11000043},
    {-900, -900, 0x11000042},
    {-300, -300, 0x11000042},
    {-15, -15, 0x11000042},
    {-702, -701, 0x11000010},
    {-1612, -1612, 0x10000000},
    {-103, -103, 0x10000000},
    {-100, -100, 0x10000000},
    {-13, -13, 0x10000000},
    {-3, -3, 0x10000000},
    {-1613, -1613, 0x14006747},
    {-515, -515, 0x14006747},
    {-502, -502, 0x14006747},
    {-12, -10, 0x14006747},
    {-526, -516, 0x14007A48},
    {-514, -504, 0x14007A48},
    {-501, -500, 0x14007A48},
};

}  // namespace

uint32_t TlxErrorCodeOfStatus(int32_t status) {
  // The first matching row wins. Status -2103 lies in -2104 to -2102 and gives 0, while -2101 fits
  // no row and gives the general fault.
  for (const auto& row : kStatusTable)
    if (status >= row.low && status <= row.high) return row.code;
  return kMonGeneralFault;
}
