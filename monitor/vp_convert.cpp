// Conversions between the paper and bin numberings, and the user's default
// paper. Fixed tables; no capability object is needed.

#include "comsvc/cis_store.h"
#include "comsvc/cs_string.h"
#include "monitor/tlx_error.h"
#include "monitor/vp_cap.h"

namespace {

// Paper sizes: internal id, system paper number, name string id, page-size
// code. The row order decides which row a search finds first.
struct PaperRow {
  uint16_t column[4];
};
constexpr PaperRow kPapers[32] = {
    {{0, 1, 1536, 2}},     {{1, 5, 1537, 3}},     {{2, 7, 1538, 1}},     {{3, 9, 1539, 26}},
    {{4, 11, 1540, 25}},   {{5, 13, 1541, 45}},   {{6, 20, 1542, 81}},   {{7, 263, 1543, 109}},
    {{8, 27, 1544, 90}},   {{9, 31, 1545, 92}},   {{10, 266, 1546, 74}}, {{11, 267, 1547, 75}},
    {{12, 268, 1548, 73}}, {{13, 269, 1549, 71}}, {{14, 270, 1550, 0}},  {{15, 271, 1551, 0}},
    {{16, 272, 1552, 0}},  {{17, 274, 1536, 0}},  {{18, 275, 1539, 0}},  {{19, 273, 1553, 0}},
    {{20, 3, 1557, 0}},    {{21, 8, 1558, 0}},    {{23, 282, 1562, 0}},  {{22, 12, 1559, 0}},
    {{27, 6, 1566, 0}},    {{24, 283, 1563, 0}},  {{25, 284, 1564, 0}},  {{26, 285, 1565, 0}},
    {{28, 287, 1558, 0}},  {{29, 24, 1568, 0}},   {{30, 289, 1569, 0}},  {{31, 290, 1570, 0}},
};
enum : int { kInternal, kSystem, kName, kPageCode };

// Paper-size conversion kinds 5-12: (from column, to column).
constexpr int kPaperKinds[8][2] = {
    {kInternal, kSystem}, {kSystem, kInternal}, {kInternal, kName},  {kName, kSystem},
    {kSystem, kName},     {kName, kInternal},   {kPageCode, kName},  {kName, kPageCode},
};

// Bins: driver bin flag, system bin number, name string id.
struct BinRow {
  uint32_t flag;
  uint32_t number;
  uint32_t name;
};
constexpr BinRow kBins[7] = {
    {0x80000000, 1, 566}, {0x40000000, 2, 567}, {0x02000000, 4, 563}, {0x04000000, 5, 565},
    {0x08000000, 7, 564}, {0x20000000, 9, 561}, {0x10000000, 10, 562},
};

int32_t Fail(int line) {
  TlxLogInternalError(kCapErrPaper, u"vp_cap", uint16_t(line));
  return kCapErrPaper;
}

}  // namespace

int32_t VPCapabilities::ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) {
  if (!result) return kCapErrBadArg;
  if (kind < 5 || kind > 12) return Fail(__LINE__);
  const int from = kPaperKinds[kind - 5][0], to = kPaperKinds[kind - 5][1];
  for (const PaperRow& row : kPapers)
    if (row.column[from] == value) {
      *result = row.column[to];
      return kCapOk;
    }
  return Fail(__LINE__);
}

int32_t VPCapabilities::ConvertPaperBins(int32_t kind, uint32_t value, uint32_t* result) {
  if (!result) return kCapErrBadArg;
  for (const BinRow& row : kBins) {
    bool match = false;
    uint32_t answer = 0;
    switch (kind) {
      case 5: match = row.flag == value, answer = row.number; break;
      case 6: match = row.number == (value & 0xFFFF), answer = row.flag; break;
      case 7: match = row.flag == value, answer = row.name; break;
      case 8: match = row.name == (value & 0xFFFF), answer = row.number; break;
      case 9: match = row.number == value, answer = row.name; break;
      default: return Fail(__LINE__);
    }
    if (match) {
      *result = answer;
      return kCapOk;
    }
  }
  return Fail(__LINE__);
}

uint16_t VPCapabilities::DefaultPaperSize() {
  CISStringList path;
  path.Add(u"Control Panel");
  path.Add(u"International");
  CISRegErr err = 0;
  CISReg key(&err, u"HKEY_CURRENT_USER", &path);
  if (err != 0) return 1;
  char16_t text[5] = {};
  const CISRegErr got = key.Retrieve(u"iCountry", text, 5);
  if (got != 0 && got != kCISErrTooLong) return 1;  // a longer text is read by its first four characters
  const int country = CSiTexttoint(text);
  const bool letter = (country >= 0 && country <= 2) || (country >= 50 && country <= 59) ||
                      (country >= 500 && country <= 599);
  return letter ? 1 : 9;
}
