/*
 * Turns the bytes of a band list into text, one line per opcode. Disassemble walks the body with a
 * Reader, and the opcode alone decides how many operands follow and how wide they are, so one
 * wrong width would shift everything after it. Errors are not thrown but end the text with a last
 * line that names them. DisassembleBandBlock checks and strips the block header first.
 */
#include "render/testing/rl_disasm.h"

#include <cstdio>

namespace rptest {

namespace {

// A bounded little-endian cursor. Once a read fails, ok() stays false and more() turns false, so
// callers may make several reads and test once at the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool more() const { return at_ < n_; }
  bool ok() const { return ok_; }
  uint32_t U(int bytes) {
    if (at_ + bytes > n_) {
      ok_ = false;
      // Moving to the end makes later reads of one or more bytes fail too, so no operand is taken
      // from the leftover bytes.
      at_ = n_;
      return 0;
    }
    uint32_t v = 0;
    // Starts at the last byte, which is the highest: 34 12 becomes 0x1234.
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p_[at_ + i];
    at_ += bytes;
    return v;
  }
  int32_t S(int bytes) {
    // The narrowing casts extend the sign: the single byte 0xFF becomes -1, not 255.
    uint32_t v = U(bytes);
    if (bytes == 1) return static_cast<int8_t>(v);
    if (bytes == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
  }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%X", v);
  return b;
}

}  // namespace

std::string Disassemble(const uint8_t* body, size_t size) {
  Reader r(body, size);
  std::string out;
  while (r.more()) {
    const uint32_t op = r.U(1);
    std::string line = std::to_string(op);
    auto dec = [&](int bytes, bool is_signed) {
      line += ' ';
      line += is_signed ? std::to_string(r.S(bytes)) : std::to_string(r.U(bytes));
    };
    auto hex = [&](int bytes) { line += ' ' + Hex(r.U(bytes)); };
    // n groups of the given fields (bytes, signed).
    auto groups = [&](uint32_t n, std::initializer_list<std::pair<int, bool>> fields) {
      // Testing ok() ends the loop at the first missing field, so a large count in a short stream
      // does not print thousands of empty groups.
      for (uint32_t i = 0; i < n && r.ok(); ++i) {
        line += " (";
        bool first = true;
        for (auto [bytes, is_signed] : fields) {
          if (!first) line += ' ';
          first = false;
          line += is_signed ? std::to_string(r.S(bytes)) : std::to_string(r.U(bytes));
        }
        line += ')';
      }
    };
    bool stop = false;
    switch (op) {
      case 0: case 2: case 4: dec(2, true); break;
      case 1: case 3: case 5: dec(1, true); break;
      case 16: hex(4); break;
      case 17: hex(2); break;
      case 18: hex(1); break;
      case 19: break;
      case 20: break;
      case 21: hex(1); break;
      case 22: dec(1, false); break;
      case 25: hex(1); hex(2); break;
      case 26: dec(2, true); break;
      case 27: dec(2, false); hex(4); hex(4); break;
      case 28: {
        dec(2, false);
        const uint32_t n = r.U(2);
        line += ' ' + std::to_string(n);
        for (uint32_t i = 0; i < n && r.ok(); ++i) dec(4, false);
        break;
      }
      case 29: break;
      case 32: dec(2, true); dec(2, true); break;
      case 33: { const uint32_t n = r.U(1); line += ' ' + std::to_string(n); groups(n, {{2, true}, {2, true}}); break; }
      case 34: dec(1, true); dec(1, true); break;
      case 35: { const uint32_t n = r.U(1); line += ' ' + std::to_string(n); groups(n, {{1, true}, {1, true}}); break; }
      case 36:
        hex(1);
        for (int i = 0; i < 9; ++i) dec(2, true);
        break;
      case 48: break;
      case 49: dec(1, true); dec(1, true); break;
      case 50: { const uint32_t n = r.U(2); line += ' ' + std::to_string(n); groups(n, {{2, true}, {2, true}, {2, true}}); break; }
      case 64: dec(1, false); dec(1, false); break;
      case 65: dec(2, true); dec(2, true); break;
      case 81: dec(2, false); break;
      case 84: break;
      case 96: dec(1, false); break;
      case 97: case 101: case 102: case 103: dec(2, false); break;
      case 98: dec(1, true); dec(1, true); dec(1, false); break;
      case 99: dec(1, true); dec(1, true); dec(2, false); break;
      case 100: { const uint32_t n = r.U(1); line += ' ' + std::to_string(n); groups(n, {{1, true}, {1, true}, {1, false}}); break; }
      default:
        line = "invalid " + std::to_string(op);
        stop = true;
    }
    // Replaces the whole line, because the operands printed after the failed read are zeros that
    // were not in the data.
    if (!r.ok()) line = "truncated";
    out += line;
    out += '\n';
    if (stop || !r.ok()) break;
  }
  return out;
}

std::string DisassembleBandBlock(const std::vector<uint8_t>& block) {
  Reader r(block.data(), block.size());
  r.U(4);
  const uint32_t kind = r.U(2);
  r.U(2);
  const uint32_t total = r.U(4);
  r.U(8);
  const uint32_t body = r.U(2);
  // The header takes 4 + 2 + 2 + 4 + 8 + 2 = 22 bytes. Both lengths must agree with the block, so
  // the body handed on ends exactly at its end; a 22-byte block with body length 0 gives an empty
  // text.
  if (!r.ok() || (kind != 4 && kind != 9) || total != block.size() || body + 22 != total) return "bad header\n";
  return Disassemble(block.data() + 22, body);
}

}  // namespace rptest
