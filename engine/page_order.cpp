// The order in which a document's pages reach the printer.
#include "engine/document.h"
#include "engine/engine_status.h"
#include "monitor/tlx_error.h"

namespace {

// Rows of the order table; each names the keys that share a formula.
enum Row { kForward, kReverse, kOdd, kEvenDown, kEvenDownEven, kOddDown, kEven, kNoRow };

constexpr uint16_t kSecondPass = 0x8000;

Row RowOf(uint16_t key) {
  switch (key) {
    case 0x00: return kForward;
    case 0x20: return kReverse;
    case 0x08: case 0x09: case 0x29: case 0x800A: return kOdd;
    case 0x0A: case 0x8008: return kEvenDown;
    case 0x0B: case 0x2B: return kEvenDownEven;
    case 0x28: case 0x800B: case 0x802A: case 0x802B: return kOddDown;
    case 0x2A: case 0x8028: case 0x8009: case 0x8029: return kEven;
    default: return kNoRow;
  }
}

// The page index of step a among n pages, in the plain order or the
// booklet's; may fall outside 1..n (a blank side).
int32_t IndexOf(Row row, bool booklet, int32_t a, int32_t n) {
  const bool odd = a % 2 == 1;
  if (!booklet) {
    switch (row) {
      case kForward: return a;
      case kReverse: return n - a + 1;
      case kOdd: return 2 * a - 1;
      case kEvenDown: return n - 2 * a + 2 + n % 2;
      case kEvenDownEven: return n - 2 * a + 2;
      case kOddDown: return n - 2 * a + 1 + n % 2;
      case kEven: return 2 * a;
      case kNoRow: break;
    }
    return 0;
  }
  switch (row) {
    case kForward: return a;
    case kReverse: return a + n - ((a - 1) / 2) * 4 - 2;
    case kOdd: return odd ? n - a + 1 : a - 1;
    case kEvenDown:
    case kEvenDownEven: return odd ? n / 2 - a + 1 : n / 2 + a - 1;
    case kOddDown: return odd ? n / 2 + a + 1 : n / 2 - a + 1;
    case kEven: return odd ? a + 1 : n - a + 1;
    case kNoRow: break;
  }
  return 0;
}

}  // namespace

int32_t Document::PeekNextPage(Page** page, uint16_t* index, uint16_t step, uint16_t pass) {
  if (page) *page = nullptr;
  if (index) *index = 0;
  const bool two_sided = output_ & kDocTwoSided;
  uint16_t key = output_ & ~(kDocCollate | kDocFlipBlock);
  if (!two_sided) key &= ~(kDocTwoSidedOrderA | kDocTwoSidedOrderB);
  if (pass != 0) key |= kSecondPass;
  const Row row = RowOf(key);
  if (row == kNoRow) {
    TlxLogInternalError(kDocErrOutput, u"document", static_cast<uint16_t>(__LINE__));
    return kDocErrOutput;
  }
  const int32_t n = registered_;
  const int32_t at = IndexOf(row, booklet_, step, n);
  if (at < 1 || at > n) return kEngOk;  // a blank side
  const bool backward = row == kReverse || row == kEvenDown || row == kEvenDownEven || row == kOddDown;
  if (index) *index = static_cast<uint16_t>(at);
  if (page) *page = pages_.Peek(static_cast<uint16_t>(at), backward, two_sided);
  return kEngOk;
}
