#pragma once
#include <cstdint>

namespace kgre {

enum : uint32_t {
  kLineGeometric = 0x1,
  kLineAlternate = 0x2,
  kLineStartGap = 0x4,
  kLineStyled = 0x8,
};

// Joins and end caps of geometric lines.
enum : uint32_t {
  kJoinRound = 0,
  kJoinBevel = 1,
  kJoinMiter = 2,
};
enum : uint32_t {
  kEndRound = 0,
  kEndSquare = 1,
  kEndButt = 2,
};

// A pen's attributes. Style entries are 32-bit values as the engine keeps
// them; the array may be absent though the count is not 0. A cosmetic
// line's entries count style steps; a geometric line's count pixels, and
// its style state is the pixels of the pattern already used.
struct LineAttrs {
  uint32_t flags = 0;
  uint32_t join = 0;
  uint32_t end_cap = 0;
  float width = 1.0f;
  float miter_limit = 10.0f;
  uint32_t style_count = 0;
  const uint32_t* style = nullptr;
  uint32_t style_state = 0;
};

}  // namespace kgre
