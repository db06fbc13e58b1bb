#pragma once
// A small printed page in the simulated printer's tests: page moves, one
// black sweep and its data.
#include <initializer_list>

#include "platform/printer/tests/stream_bytes.h"

namespace stream_bytes {

inline Bytes Move(uint8_t kind) {
  Bytes params = {kind, 1};
  Put16(params, 1800);
  return Command(385, 7, kind == 2 || kind == 5 ? 2 : 1, 0, params);
}

// One black sweep to higher positions over carriage 400..424 through
// nozzle 1 of both black columns, at paper position 0.
inline Bytes Sweep(uint32_t data_length, uint8_t direction = 2, uint32_t paper_position = 0) {
  Bytes p;
  Put16(p, 1);
  p.push_back(direction);
  p.push_back(1);
  Put32(p, data_length);
  Put32(p, 0);   // delay
  Put32(p, 0);   // wait
  Put32(p, paper_position);
  Put16(p, 18000);
  Put16(p, 400);
  Put16(p, 424);
  Put16(p, 12000);
  Put16(p, 1800);
  p.push_back(1);
  p.insert(p.end(), 15, 0);  // reserved byte and the preview
  p.push_back(8);
  p.push_back(2);
  for (int column = 0; column < 2; ++column) {
    for (uint32_t v : {600u, 1u, 1u, 1u, 1u, 400u, 424u}) Put16(p, v);
    p.push_back(0);
    p.push_back(0);
  }
  return Command(384, 7, 1, data_length, p);
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Column 1 fires first with one inked dot, column 0 blank, then the four
// blank columns of the sweep's end.
inline const Bytes kSweepData = {0x81, 0x80, 0x01, 0x01, 0x01, 0x01, 0x01};

}  // namespace stream_bytes
