#pragma once
// The 256 ternary raster operations: how a destination D, a source S and a
// pattern P combine. A code's bits are its truth table: the result bit for
// pattern bit p, source bit s and destination bit d is bit 4p + 2s + d of
// the code, so 0xF0 is P, 0xCC is S, 0xAA is D.
//
// Each code also has the reverse-Polish expression of the published table
// of ternary raster operations: operands D, S, P and "0"; operators a
// (and), o (or), x (exclusive or), n (not). Codes from 0x80 on take the
// expression of 0xFF - code with a final n added, or taken off when it
// already ends in n.
#include <array>
#include <cstdint>

struct Rop3Info {
  char rpn[12];      // the expression, at most 11 tokens
  bool usesSource;   // the expression names S
  bool usesPattern;  // the expression names P
};

namespace rop3_detail {

inline constexpr const char* kLowExpressions[128] = {
    "0",          "DPSoon",     "DPSona",     "PSon",       "SDPona",     "DPon",       "PDSxnon",    "PDSaon",
    "SDPnaa",     "PDSxon",     "DPna",       "PSDnaon",    "SPna",       "PDSnaon",    "PDSonon",    "Pn",
    "PDSona",     "DSon",       "SDPxnon",    "SDPaon",     "DPSxnon",    "DPSaon",     "PSDPSanaxx", "SSPxDSxaxn",
    "SPxPDxa",    "SDPSanaxn",  "PDSPaox",    "SDPSxaxn",   "PSDPaox",    "DSPDxaxn",   "PDSox",      "PDSoan",
    "DPSnaa",     "SDPxon",     "DSna",       "SPDnaon",    "SPxDSxa",    "PDSPanaxn",  "SDPSaox",    "SDPSxnox",
    "DPSxa",      "PSDPSaoxxn", "DPSana",     "SSPxPDxaxn", "SPDSoax",    "PSDnox",     "PSDPxox",    "PSDnoan",
    "PSna",       "SDPnaon",    "SDPSoox",    "Sn",         "SPDSaox",    "SPDSxnox",   "SDPox",      "SDPoan",
    "PSDPoax",    "SPDnox",     "SPDSxox",    "SPDnoan",    "PSx",        "SPDSonox",   "SPDSnaox",   "PSan",
    "PSDnaa",     "DPSxon",     "SDxPDxa",    "SPDSanaxn",  "SDna",       "DPSnaon",    "DSPDaox",    "PSDPxaxn",
    "SDPxa",      "PDSPDaoxxn", "DPSDoax",    "PDSnox",     "SDPana",     "SSPxDSxoxn", "PDSPxox",    "PDSnoan",
    "PDna",       "DSPnaon",    "DPSDaox",    "SPDSxaxn",   "DPSonon",    "Dn",         "DPSox",      "DPSoan",
    "PDSPoax",    "DPSnox",     "DPx",        "DPSDonox",   "DPSDxox",    "DPSnoan",    "DPSDnaox",   "DPan",
    "PDSxa",      "DSPDSaoxxn", "DSPDoax",    "SDPnox",     "SDPSoax",    "DSPnox",     "DSx",        "SDPSonox",
    "DSPDSonoxxn", "PDSxxn",    "DPSax",      "PSDPSoaxxn", "SDPax",      "PDSPDoaxxn", "SDPSnoax",   "PDSxnan",
    "PDSana",     "SSDxPDxaxn", "SDPSxox",    "SDPnoan",    "DSPDxox",    "DSPnoan",    "SDPSnaox",   "DSan",
    "PDSax",      "DSPDSoaxxn", "DPSDnoax",   "SDPxnan",    "SPDSnoax",   "DPSxnan",    "SPxDSxo",    "DPSaan",
};

constexpr Rop3Info Make(uint8_t code) {
  Rop3Info info{};
  const char* low = kLowExpressions[code < 0x80 ? code : 0xFF - code];
  int n = 0;
  while (low[n] != '\0') {
    info.rpn[n] = low[n];
    ++n;
  }
  if (code >= 0x80) {
    if (info.rpn[n - 1] == 'n')
      info.rpn[--n] = '\0';
    else
      info.rpn[n++] = 'n';
  }
  for (int i = 0; i < n; ++i) {
    info.usesSource = info.usesSource || info.rpn[i] == 'S';
    info.usesPattern = info.usesPattern || info.rpn[i] == 'P';
  }
  return info;
}

constexpr std::array<Rop3Info, 256> MakeTable() {
  std::array<Rop3Info, 256> table{};
  for (int c = 0; c < 256; ++c) table[size_t(c)] = Make(uint8_t(c));
  return table;
}

}  // namespace rop3_detail

inline constexpr std::array<Rop3Info, 256> kRop3Table = rop3_detail::MakeTable();

// The bit rule: each of the 8 bit positions of the operands on its own.
constexpr uint8_t Rop3Bitwise(uint8_t code, uint8_t d, uint8_t s, uint8_t p) {
  uint8_t result = 0;
  for (int bit = 0; bit < 8; ++bit) {
    const int index = ((p >> bit) & 1) << 2 | ((s >> bit) & 1) << 1 | ((d >> bit) & 1);
    result = uint8_t(result | ((code >> index) & 1) << bit);
  }
  return result;
}

// The 32-bit code of the published table: the ternary code in bits 16-23
// above the table's operation word (its encoded parse of the expression).
// The operation words are those of the codes that drivers name; no part of
// this system decodes an operation word, so the other codes carry 0 there
// and compare unequal to every named code all the same.
constexpr uint32_t Rop3TableCode(uint8_t code) {
  constexpr struct {
    uint8_t code;
    uint16_t word;
  } kNamed[] = {
      {0x00, 0x0042}, {0x0F, 0x0001}, {0x11, 0x00A6}, {0x33, 0x0008}, {0x44, 0x0328}, {0x55, 0x0009},
      {0x5A, 0x0049}, {0x66, 0x0046}, {0x88, 0x00C6}, {0xAA, 0x0029}, {0xB8, 0x074A}, {0xBB, 0x0226},
      {0xC0, 0x00CA}, {0xCC, 0x0020}, {0xE2, 0x0746}, {0xEE, 0x0086}, {0xF0, 0x0021}, {0xFB, 0x0A09},
      {0xFF, 0x0062},
  };
  uint32_t word = 0;
  for (const auto& n : kNamed)
    if (n.code == code) word = n.word;
  return uint32_t{code} << 16 | word;
}
