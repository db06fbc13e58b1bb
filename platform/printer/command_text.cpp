/*
 * Renders a parsed SCP command as one line of text: its decimal code, a description of its
 * parameters and its channel. DescribeCommand frames the line, Body chooses the wording by code,
 * and Sweep handles the long parameter block of code 384. Fields are picked out at fixed byte
 * offsets of params, and a field past the end reads as 0, so short params still give a line, with
 * zeros for what is absent.
 */
#include <string>

#include "platform/printer/page_builder.h"

namespace printer {

namespace {

// Takes the low four bits each round and puts their digit in front, so 0x1F gives F, then 1F. The
// test comes after the first digit, which makes 0 come out as 0x0.
std::string Hex(uint32_t v) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kDigits[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return "0x" + s;
}

std::string N(uint32_t v) { return std::to_string(v); }
// The field readers answer unsigned values; narrowing brings the sign back, so 0xFFFF reads -1.
std::string I16(uint32_t v) { return std::to_string(static_cast<int16_t>(v)); }
std::string I32(uint32_t v) { return std::to_string(static_cast<int32_t>(v)); }

std::string Sweep(const ScpCommand& c) {
  std::string s = "print sweep: direction " + N(c.U8(2)) + ", pens " + Hex(c.U8(3)) + ", data " + N(c.U32(4)) +
                  ", delay " + N(c.U32(8)) + " ms, wait " + N(c.U32(12)) + " ms, paper " + I32(c.U32(16)) +
                  ", carriage " + I16(c.U16(22)) + ".." + I16(c.U16(24)) + ", speed " + N(c.U16(26)) + ", move " +
                  N(c.U8(30)) + "/" + N(c.U16(28)) + "; next: direction " + N(c.U8(32)) + ", pens " +
                  Hex(c.U8(33)) + ", paper " + I32(c.U32(34)) + ", carriage " + I16(c.U16(38)) + ".." +
                  I16(c.U16(40)) + ", speed " + N(c.U16(42)) + "; inks";
  const uint32_t inks = c.U8(47);
  for (uint32_t i = 0; i < inks; ++i) {
    // Records of 16 bytes follow the count in byte 47: record 0 starts at 48, record 1 at 64. The
    // count is one byte, so the loop runs at most 255 times however short params is.
    const size_t r = 48 + 16 * i;
    s += " [" + N(c.U16(r)) + " dpi, " + N(c.U16(r + 2)) + " nozzles from " + N(c.U16(r + 4)) + ", " +
         I16(c.U16(r + 10)) + ".." + I16(c.U16(r + 12)) + ", phase " + N(c.U8(r + 14)) + "]";
  }
  return s;
}

std::string Body(const ScpCommand& c) {
  switch (c.code) {
    case 256:
      return "version query";
    case 384:
      return Sweep(c);
    case 385: {
      const uint32_t kind = c.U8(0);
      const char* what = kind == 1 ? "page start" : kind == 2 ? "page end" : kind == 5 ? "end feed" : "move";
      return std::string("paper move (") + what + "): kind " + N(kind) + ", value " + N(c.U8(1)) + ", distance " +
             N(c.U16(2));
    }
    case 386:
      return "maintenance level " + N(c.U8(0));
    case 387: {
      std::string s = "mode parameters:";
      // Each group is four bytes with the third left out: group 1 shows bytes 4, 5 and 7.
      for (size_t g = 0; g < 4; ++g) s += " " + N(c.U8(4 * g)) + "/" + N(c.U8(4 * g + 1)) + "/" + N(c.U8(4 * g + 3));
      return s;
    }
    case 388:
      return "page abort code " + N(c.U8(0));
    case 389:
      return "echo " + N(c.U32(0));
    case 390:
      return "timer kind " + N(c.U8(4)) + ", value " + N(c.U32(0));
    case 392:
      return "query item " + Hex(c.U32(0));
    case 394:
      return "status reporting";
    case 396:
      return "filler of " + N(static_cast<uint32_t>(c.params.size())) + " bytes";
    case 397:
      return "pen alignment " + std::to_string(static_cast<int8_t>(c.U8(0))) + ", " +
             std::to_string(static_cast<int8_t>(c.U8(1)));
    case 398:
      return "cancel request";
    case 399:
      return "marker " + Hex(c.U32(0)) + " kind " + N(c.U8(4));
    case 400: {
      std::string s = "options:";
      const uint32_t count = c.U8(0);
      // Pair i sits at bytes 2 + 2i and 3 + 2i, so pair 1 is bytes 4 and 5.
      for (uint32_t i = 0; i < count; ++i) s += " " + N(c.U8(2 + 2 * i)) + "=" + N(c.U8(3 + 2 * i));
      return s;
    }
    case 401:
      return "byte setting " + N(c.U8(0)) + ", " + N(c.U8(1));
    case 402:
      return "four-byte setting " + Hex(c.U32(0));
    case 417:
      return "job mode " + Hex(c.U16(0));
    case 419:
      return "purge";
    default:
      return "command";
  }
}

}  // namespace

std::string DescribeCommand(const ScpCommand& command) {
  return std::to_string(command.code) + " " + Body(command) + " (channel " + std::to_string(command.channel) + ")";
}

}  // namespace printer
