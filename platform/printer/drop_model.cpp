/*
 * Works out how dark a dot gets from the ink on it and which grid dots a drop covers, and reads
 * the darkness table from text. InkOf looks up the table that Default fills and ReadDropLooks can
 * replace ink by ink; Footprint is pure geometry and uses no table.
 */
#include "platform/printer/drop_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace printer {

DropModel DropModel::Default() {
  DropModel model;
  for (size_t ink = 1; ink < 4; ++ink) model.inks[ink] = {DropLook{0.5, 0.9}, DropLook{0.8, 0.95}, DropLook{1, 1}};
  return model;
}

// With the default colour looks, 1.5 drops lie between 0.5 * 0.9 = 0.45 and 0.8 * 0.95 = 0.76,
// which gives 0.605. Below one drop the line starts from bare paper, 0.
double DropModel::InkOf(size_t ink, double drops) const {
  if (!(drops > 0)) return 0;
  const std::array<DropLook, 3>& looks = inks[ink];
  // Also keeps the index in range: from here on whole is at most 2.
  if (drops >= 3) return looks[2].Ink();
  const auto whole = static_cast<size_t>(drops);
  const double below = whole == 0 ? 0 : looks[whole - 1].Ink();
  return below + (drops - static_cast<double>(whole)) * (looks[whole].Ink() - below);
}

// For a 2 by 2 cell and across 3.2 the radius is 1.6 around (1, 1): rows -1 and 2 cover dots 0..1,
// rows 0 and 1 cover -1..2. Cell and circle share a centre, so a row's dots have no gap and
// from..to describes them fully.
std::vector<FootprintRow> Footprint(int32_t dot, int32_t pitch, double across) {
  // Grid dot (x, y) has its centre at (x + 0.5, y + 0.5); the cell's
  // centre is at (dot / 2, pitch / 2).
  const double r = std::max(across, 0.0) / 2;
  const double cx = dot / 2.0, cy = pitch / 2.0;
  const auto reach = static_cast<int32_t>(std::ceil(r)) + 1;
  std::vector<FootprintRow> rows;
  for (int32_t y = -reach; y < pitch + reach; ++y) {
    // Starts as an empty range, from above to; a row no dot joins stays that way and is dropped
    // below.
    int32_t from = INT32_MAX, to = INT32_MIN;
    for (int32_t x = -reach; x < dot + reach; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const bool in_cell = x >= 0 && x < dot && y >= 0 && y < pitch;
      if (in_cell || dx * dx + dy * dy <= r * r) from = std::min(from, x), to = std::max(to, x);
    }
    if (from <= to) rows.push_back({y, from, to});
  }
  return rows;
}

namespace {

// A number from 0 to 1 that fills the text; false otherwise.
bool ReadShare(const std::string& text, double* value) {
  // strtod reads nothing from an empty text and answers 0, which would pass the tests below as a
  // valid share.
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Written as a negated range so that NaN is refused too.
  if (end != text.c_str() + text.size() || !(v >= 0 && v <= 1)) return false;
  *value = v;
  return true;
}

// Empty parts are kept, so "a,,b" gives three and an empty text gives one; the callers' part
// counts rely on it.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t i = text.find(at); i != std::string::npos; from = i + 1, i = text.find(at, from))
    parts.push_back(text.substr(from, i - from));
  parts.push_back(text.substr(from));
  return parts;
}

}  // namespace

std::string ReadDropLooks(const std::string& text, DropModel* model) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return "\"" + text + "\" is not INK=C:D,C:D,C:D";
  const std::string ink = text.substr(0, equals);
  std::vector<size_t> inks;
  if (ink == "k") inks = {0};
  else if (ink == "c") inks = {1};
  else if (ink == "m") inks = {2};
  else if (ink == "y") inks = {3};
  else if (ink == "cmy") inks = {1, 2, 3};
  else return "unknown ink \"" + ink + "\" (k, c, m, y or cmy)";
  const std::vector<std::string> drops = Split(text.substr(equals + 1), ',');
  if (drops.size() != 3) return "\"" + text + "\" needs coverage:darkness for one, two and three drops";
  std::array<DropLook, 3> looks;
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> pair = Split(drops[i], ':');
    if (pair.size() != 2 || !ReadShare(pair[0], &looks[i].coverage) || !ReadShare(pair[1], &looks[i].darkness))
      return "\"" + drops[i] + "\" in \"" + text + "\" is not two numbers from 0 to 1 as coverage:darkness";
  }
  // The model is touched only after all three pairs were read, so a text with an error leaves it
  // as it was.
  for (size_t i : inks) model->inks[i] = looks;
  return {};
}

}  // namespace printer
