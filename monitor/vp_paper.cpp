// Paper geometry, the custom-paper range, paper lists and the billboard
// page limit, from the paper table of the capability file.

#include <algorithm>
#include <utility>

#include "monitor/tlx_error.h"
#include "monitor/vp_cap.h"

using namespace capfile;

namespace {

int32_t Log(int32_t status, int line) {
  TlxLogInternalError(status, u"vp_cap", uint16_t(line));
  return status;
}

// Resolution index: 2400 -> 0, 1200 -> 1, 600 -> 2, 300 -> 3, 150 -> 4, 75 -> 5.
int ResolutionIndex(uint16_t dpi) {
  switch (dpi) {
    case 2400: return 0;
    case 1200: return 1;
    case 600: return 2;
    case 300: return 3;
    case 150: return 4;
    case 75: return 5;
    default: return -1;
  }
}

// A length in 1/300 inch to dots at the resolution of index n. The largest
// 1/300-inch value (65535 / 8) times 8 still fits 16 bits.
uint16_t Scale300(uint16_t v, int n) { return n <= 3 ? uint16_t(v << (3 - n)) : uint16_t(v >> (n - 3)); }

// A table length (1/2400 inch) to dots.
uint16_t ScaleTable(uint16_t v, int n) { return Scale300(uint16_t(v / 8), n); }

// Takes up to `by` from a margin without passing zero.
void Reduce(uint16_t& margin, uint16_t by) { margin = margin > by ? uint16_t(margin - by) : 0; }

enum : int { W, H, MinL, MinR, MinT, MinB, L, R, T, B, PortraitAngle, LandscapeAngle };

// Paper-class masks by internal paper id.
uint16_t ClassMask(uint32_t id) {
  static constexpr uint16_t kMasks[32] = {
      0x875E, 0x875A, 0x875A, 0x875E, 0x875A, 0x875A, 0x0040, 0x0040,  // 0-7
      0x0040, 0x0040, 0x0440, 0x0440, 0x0440, 0x0040, 0x0040, 0x0040,  // 8-15
      0x0040, 0x0000, 0x0000, 0x0400, 0x871A, 0x871A, 0x871A, 0x871A,  // 16-23
      0x871A, 0x0000, 0x0000, 0x871A, 0x0000, 0x031A, 0x031A, 0x0040,  // 24-31
  };
  return id < 32 ? kMasks[id] : 0;
}

constexpr std::pair<uint16_t, uint16_t> kPairsFit[] = {{0, 20}, {3, 21}, {5, 22}, {22, 3}};
constexpr std::pair<uint16_t, uint16_t> kPairsBooklet[] = {{27, 0}, {4, 3}, {5, 22}, {0, 20}, {3, 21}};

bool IsMaskClass(uint16_t c) {
  switch (c) {
    case 2: case 4: case 8: case 16: case 64: case 256: case 512: case 1024:
    case 0x8002: case 0x8008: case 0x8010:
      return true;
    default:
      return false;
  }
}

}  // namespace

int32_t VPCapabilities::FindPaper(uint16_t id, PaperRecord* out) {
  int32_t status = LoadTable(0);
  if (status != kCapOk) return status;
  if (papers_.empty()) return kCapErrBadArg;
  for (const PaperRecord& p : papers_)
    if (p.id == id) {
      *out = p;
      return kCapOk;
    }
  return kCapErrPaper;
}

int32_t VPCapabilities::GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res,
                                       uint16_t orientation, uint16_t custom_width, uint16_t custom_height) {
  if (!HasFileData() || !out) return kCapErrBadArg;
  const int nx = ResolutionIndex(x_res), ny = ResolutionIndex(y_res);
  if (nx < 0 || ny < 0) return Log(kCapErrResolution, __LINE__);

  // Papers 17, 18 and 28 are papers 0, 3 and 21 without top and bottom margins.
  const bool no_top_bottom = paper == 17 || paper == 18 || paper == 28;
  const uint16_t look = paper == 17 ? 0 : paper == 18 ? 3 : paper == 28 ? 21 : paper;
  PaperRecord rec;
  int32_t status = FindPaper(look, &rec);
  if (status != kCapOk) return Log(status, __LINE__);
  uint16_t v[12];
  std::copy(rec.v, rec.v + 12, v);

  if (paper == 19) {
    // The custom size arrives in 1/300 inch and is held against the range in
    // the same unit, whatever resolution the caller asks for.
    PAPERRANGE r;
    GetCustomPaperRange(&r, 300, 300);
    if (custom_height < r.minHeight || custom_height > r.maxHeight) custom_height = 3300;
    if (custom_width < r.minWidth || custom_width > r.maxWidth) custom_width = 2550;
    v[W] = uint16_t(std::min<uint32_t>(custom_width * 8u, 0xFFFF));
    v[H] = uint16_t(std::min<uint32_t>(custom_height * 8u, 0xFFFF));
  }
  if (no_top_bottom) v[MinT] = v[T] = v[MinB] = v[B] = 0;

  if (v[L] < v[MinL] || v[R] < v[MinR] || v[T] < v[MinT] || v[B] < v[MinB] || v[W] <= uint32_t(v[L]) + v[R] ||
      v[H] <= uint32_t(v[T]) + v[B])
    return Log(kCapErrBadFile, __LINE__);

  const uint16_t angle = orientation == 1 ? v[PortraitAngle] : v[LandscapeAngle];
  if (angle == 90 || angle == 270) {
    std::swap(v[W], v[H]);
    for (int base : {MinL, L}) {
      const uint16_t l = v[base], r = v[base + 1], t = v[base + 2], b = v[base + 3];
      if (angle == 90) {
        v[base] = t, v[base + 1] = b, v[base + 2] = r, v[base + 3] = l;
      } else {
        v[base] = b, v[base + 1] = t, v[base + 2] = l, v[base + 3] = r;
      }
    }
  }
  for (int i = W; i <= B; ++i) v[i] = uint16_t(v[i] / 8);

  // The printable extent across the printing direction becomes a multiple of
  // 8 dots at 300 dpi by giving up part of one margin; a margin too small
  // for that ends at zero.
  const bool turned = angle == 90 || angle == 270;
  const int p = turned ? v[H] - v[MinT] - v[MinB] : v[W] - v[MinL] - v[MinR];
  const int q = (std::max(p, 0) + 7) / 8 * 8;
  if (q > p) {
    const uint16_t by = uint16_t(q - p);
    if (!turned) {
      Reduce(v[MinR], by), Reduce(v[R], by);
    } else if (angle == 90) {
      Reduce(v[MinT], by), Reduce(v[T], by);
    } else {
      Reduce(v[MinB], by), Reduce(v[B], by);
    }
  }

  for (int i : {W, MinL, MinR, L, R}) v[i] = Scale300(v[i], nx);
  for (int i : {H, MinT, MinB, T, B}) v[i] = Scale300(v[i], ny);
  *out = {v[W], v[H], v[MinL], v[MinR], v[MinT], v[MinB], v[L], v[R], v[T], v[B], v[PortraitAngle], v[LandscapeAngle]};
  return kCapOk;
}

int32_t VPCapabilities::GetCustomPaperRange(PAPERRANGE* out, uint16_t x_res, uint16_t y_res) const {
  if (!HasFileData() || !out) return kCapErrBadArg;
  const int nx = ResolutionIndex(x_res), ny = ResolutionIndex(y_res);
  if (nx < 0 || ny < 0) return Log(kCapErrResolution, __LINE__);
  *out = {ScaleTable(block_->custom_min_width, nx), ScaleTable(block_->custom_max_width, nx),
          ScaleTable(block_->custom_min_height, ny), ScaleTable(block_->custom_max_height, ny)};
  return kCapOk;
}

int32_t VPCapabilities::GetPaperList(PAPERLIST* list) {
  if (!HasFileData() || !list) return kCapErrBadArg;
  int32_t status = LoadTable(0);
  if (status != kCapOk) return status;
  const uint16_t c = list->paperClass;
  *list = PAPERLIST{};
  list->paperClass = c;
  auto add = [list](uint32_t id) {
    if (list->count < 32) list->ids[list->count++] = id;
  };
  auto has = [this](uint16_t id) {
    return std::any_of(papers_.begin(), papers_.end(), [id](const PaperRecord& p) { return p.id == id; });
  };

  if (c == 1 || c == 0x8001 || c == 32 || c == 0x8020) {
    const bool second = c & 0x8000;
    auto pairs = [&](const auto& table) {
      for (const auto& [a, b] : table)
        if (has(a) && has(b)) add(second ? b : a);
    };
    if (c == 1 || c == 0x8001)
      pairs(kPairsFit);
    else
      pairs(kPairsBooklet);
  } else if (IsMaskClass(c)) {
    for (const PaperRecord& p : papers_)
      if ((ClassMask(p.id) & c) == c) add(p.id);
  } else {
    for (const PaperRecord& p : papers_)
      if (c != 0x300 || (p.id != 29 && p.id != 30)) add(p.id);
  }
  return kCapOk;
}

int32_t VPCapabilities::GetBillboardMaxSize(uint16_t* out, uint16_t paper, uint16_t custom_width,
                                            uint16_t custom_height) {
  if (!out) return kCapErrBadArg;
  PAPERFORMAT f;
  int32_t status = GetPaperFormat(&f, paper, 600, 600, 1, custom_width, custom_height);
  if (status != kCapOk) return status;
  const int length = f.height > f.width ? f.height - f.top - f.bottom : f.width - f.left - f.right;
  // A paper too small to hold a printable dot at 600 dpi sets no limit of its
  // own; a page longer than the limit itself still prints one page.
  const int pages = length > 0 ? 32767 / length : 5;
  *out = uint16_t(std::clamp(pages, 1, 5));
  return kCapOk;
}
