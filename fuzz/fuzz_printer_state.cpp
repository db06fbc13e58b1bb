// The printer state table as another process may have left it: one slot
// (and the count of cancel states) holds any bytes, then a process looks
// its printer up, attaches, leaves and takes requests, reads the texts and
// cancels. Every read stays inside the slot's fields, nothing crashes, and
// the table stays usable: a printer can still be attached afterwards.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "engine/cancel_state.h"
#include "engine/shared_printer_state.h"
#include "fuzz/fuzz_files.h"
#include "platform/win/shared_memory.h"

namespace {

struct Fixture {
  fuzz::ScratchRoot root{"fuzz-printer-state-"};
  std::unique_ptr<SharedPrinterTable> table = SharedPrinterTable::Open();
  // The same table as a second process maps it (the name is the engine's).
  std::unique_ptr<win::SharedMemory> other = win::SharedMemory::OpenExisting(SharedPrinterTable::Name());
};

Fixture& Get() {
  static Fixture f;
  if (!f.table || !f.other) __builtin_trap();
  return f;
}

// A slot's text field as a lookup key (at most `chars` - 1 characters).
template <size_t N>
std::u16string Text(const char16_t (&field)[N]) {
  char16_t out[N];
  SharedPrinterTable::CopyText(out, N, field, N);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Fixture& f = Get();
  if (size < 6) return 0;
  auto* bytes = static_cast<uint8_t*>(f.other->data());
  std::memset(bytes, 0, f.other->size());
  SharedPrinterHeader header{SharedPrinterTable::kVersion, 0, {}};
  std::memcpy(&header.cancelled, data + 2, 4);
  std::memcpy(bytes, &header, sizeof header);
  const size_t slot_at = sizeof header + (data[0] % SharedPrinterTable::kSlots) * sizeof(SharedPrinterSlot);
  std::memcpy(bytes + slot_at, data + 6, std::min(size - 6, sizeof(SharedPrinterSlot)));
  SharedPrinterSlot written;
  std::memcpy(&written, bytes + slot_at, sizeof written);
  const uint8_t ops = data[1];

  SharedPrinterTable& t = *f.table;
  (void)t.NoneCancelled();
  // Look the slot up by the keys it holds, as a monitor of that printer does.
  const std::u16string key = Text(written.key), printer_key = Text(written.printerKey);
  SharedPrinterSlot* found = (ops & 1) ? t.Find(printer_key) : t.Find(key);
  SharedPrinterSlot* mine = t.Attach((ops & 2) ? key : u"Fuzz Model|LPT1:", u"Fuzz Printer|LPT1:");
  for (SharedPrinterSlot* s : {found, mine}) {
    if (!s) continue;
    (void)SharedPrinterTable::JobElsewhere(s);
    (void)Text(s->document);
    char16_t small[5];
    SharedPrinterTable::CopyText(small, std::size(small), s->document, SharedPrinterSlot::kDocumentChars);
    if (ops & 4) SharedPrinterTable::PushRequest(s, {ops, 8, s->headSerial});
    (void)SharedPrinterTable::TakeRequests(s);
    t.SetCancel(s, ops & 8, (ops & 16) ? kCancelled : kRunning);
    (void)t.Cancel(s, ops & 8);
  }
  t.Detach(mine);
  // Whatever was left, a printer of this process can be attached again.
  // Only the written slot, had it this key and every holder place taken
  // by a live process, could refuse it.
  const std::u16string other_key = u"Fuzz Model|LPT2:";
  SharedPrinterSlot* again = t.Attach(other_key, u"Fuzz Printer|LPT2:");
  if (!again && key != other_key) __builtin_trap();
  t.Detach(again);
  return 0;
}
