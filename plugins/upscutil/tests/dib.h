#pragma once
#include <array>
#include <cstdint>
#include <vector>

// Test pictures: colours in rows (top first), and the 24-bit bottom-up form
// the library takes.
using Colour = std::array<uint8_t, 3>;  // blue, green, red
using Rows = std::vector<std::vector<Colour>>;

// A reproducible picture in which no two neighbours (across or down) have
// the same colour.
inline Rows RandomPicture(int width, int height, uint32_t seed) {
  Rows rows(size_t(height), std::vector<Colour>(size_t(width), Colour{}));
  uint32_t s = seed;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Colour c;
      do {
        const uint32_t v = next();
        c = {uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      } while ((x > 0 && c == rows[y][x - 1]) || (y > 0 && c == rows[y - 1][x]));
      rows[y][x] = c;
    }
  return rows;
}

// Each column j repeated columns[j] times, each row i rows[i] times.
inline Rows Replicate(const Rows& small, const std::vector<int>& columns, const std::vector<int>& rowCounts) {
  Rows out;
  for (size_t i = 0; i < small.size(); ++i) {
    std::vector<Colour> row;
    for (size_t j = 0; j < small[i].size(); ++j) row.insert(row.end(), size_t(columns[j]), small[i][j]);
    out.insert(out.end(), size_t(rowCounts[i]), row);
  }
  return out;
}

struct Dib {
  int width = 0, height = 0, bytesPerRow = 0;
  std::vector<uint8_t> bits;

  // Rows padded to whole 32-bit words, as pictures of the system are.
  explicit Dib(const Rows& rows) {
    height = int(rows.size());
    width = height ? int(rows[0].size()) : 0;
    bytesPerRow = (3 * width + 3) & ~3;
    bits.assign(size_t(bytesPerRow) * size_t(height ? height : 1), 0xEE);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) bits[size_t(height - 1 - y) * size_t(bytesPerRow) + 3 * size_t(x) + size_t(c)] = rows[y][x][c];
  }
  const uint8_t* Top() const { return bits.data() + size_t(bytesPerRow) * size_t(height > 0 ? height - 1 : 0); }
};

// Reads back a bottom-up picture of rows of `bytesPerRow`.
inline Rows ReadRows(const uint8_t* bits, int width, int height, int bytesPerRow) {
  Rows rows(size_t(height), std::vector<Colour>(size_t(width), Colour{}));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) rows[y][x][c] = bits[size_t(height - 1 - y) * size_t(bytesPerRow) + 3 * size_t(x) + size_t(c)];
  return rows;
}
