/*
 * Keeps a table of printer slots in named shared memory, through which processes share cancel
 * states and pass requests to a job. A process opens the table, attaches to a slot by key, works
 * on it and detaches. Slots carry process ids instead of a reference count, so one whose processes
 * have all ended is recognised and reclaimed by a later Find or Attach. The header's count of
 * cancelled ends sums up the slots' cancel fields, which is why these are changed through
 * SetCancel.
 */
#include "engine/shared_printer_state.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/cancel_state.h"
#include "engine/dev_cont.h"
#include "platform/win/process.h"
#include "platform/win/shared_memory.h"

namespace {

// The header is followed directly by the slots; Slots() relies on the same layout.
constexpr size_t kTableBytes = sizeof(SharedPrinterHeader) + SharedPrinterTable::kSlots * sizeof(SharedPrinterSlot);

// The key field's text; empty when the field holds no terminator.
std::u16string_view KeyOf(const char16_t* field, size_t chars) {
  // The search stops at the field's end, because the text lies in memory that other processes
  // write. The view returned points into that field and changes with it.
  const char16_t* end = std::find(field, field + chars, u'\0');
  return end == field + chars ? std::u16string_view() : std::u16string_view(field, static_cast<size_t>(end - field));
}

bool PutKey(char16_t* field, size_t chars, std::u16string_view key) {
  // One character is kept for the terminator, so a field of 64 characters takes a key of at most
  // 63. A longer key is refused before the field is touched.
  if (key.size() >= chars) return false;
  std::fill(field, field + chars, u'\0');
  std::copy(key.begin(), key.end(), field);
  return true;
}

}  // namespace

// The layout version is part of the name, so builds with different versions open different tables
// instead of misreading each other's slots.
std::u16string SharedPrinterTable::Name() {
  std::u16string name = u"CVK4vpState-v";
  for (char c : std::to_string(kVersion)) name.push_back(static_cast<char16_t>(c));
  return name;
}

std::unique_ptr<SharedPrinterTable> SharedPrinterTable::Open() {
  std::unique_ptr<SharedPrinterTable> table(new SharedPrinterTable());
  table->memory_ = win::SharedMemory::Open(Name(), kTableBytes, nullptr, [](void* data, size_t) {
    static_cast<SharedPrinterHeader*>(data)->version = kVersion;
  });
  // The null test must come first, since Header() reads through memory_.
  if (!table->memory_ || table->Header()->version != kVersion) return nullptr;
  return table;
}

SharedPrinterTable::~SharedPrinterTable() = default;

SharedPrinterHeader* SharedPrinterTable::Header() const {
  return static_cast<SharedPrinterHeader*>(memory_->data());
}

SharedPrinterSlot* SharedPrinterTable::Slots() const {
  return reinterpret_cast<SharedPrinterSlot*>(static_cast<uint8_t*>(memory_->data()) + sizeof(SharedPrinterHeader));
}

// A pid of 0 marks an empty place. Asking whether the processes still run, rather than trusting
// the entries, covers a process that ended without calling Detach.
bool SharedPrinterTable::Live(const SharedPrinterSlot& slot) const {
  if (slot.jobPid != 0 && win::ProcessAlive(slot.jobPid)) return true;
  for (uint32_t pid : slot.holders)
    if (pid != 0 && win::ProcessAlive(pid)) return true;
  return false;
}

void SharedPrinterTable::Free(SharedPrinterSlot& slot) {
  // Both ends go back to running before the slot is wiped, so that the header's count gives up
  // their share. With both ends cancelled the count falls by 2; clearing the bytes alone would
  // leave it too high for good.
  SetCancel(&slot, kFrontEnd, kRunning);
  SetCancel(&slot, kBackEnd, kRunning);
  std::memset(&slot, 0, sizeof slot);
}

SharedPrinterSlot* SharedPrinterTable::Find(std::u16string_view key) {
  // An empty key would match unused slots and fields without a terminator, since KeyOf reads both
  // as empty.
  if (key.empty()) return nullptr;
  SharedPrinterSlot* slots = Slots();
  // The first pass compares the slot's own key across the whole table, the second the printer key,
  // so a match on the former wins wherever it lies. A dead match is freed and the search goes on.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < kSlots; ++i) {
      SharedPrinterSlot& s = slots[i];
      const std::u16string_view k =
          pass == 0 ? KeyOf(s.key, SharedPrinterSlot::kKeyChars) : KeyOf(s.printerKey, SharedPrinterSlot::kPrinterKeyChars);
      if (k != key) continue;
      if (Live(s)) return &s;
      Free(s);
    }
  return nullptr;
}

SharedPrinterSlot* SharedPrinterTable::Attach(std::u16string_view key, std::u16string_view printer_key) {
  const uint32_t self = win::CurrentProcessId();
  SharedPrinterSlot* slot = nullptr;
  SharedPrinterSlot* slots = Slots();
  for (size_t i = 0; i < kSlots && !slot; ++i)
    if (KeyOf(slots[i].key, SharedPrinterSlot::kKeyChars) == key && !key.empty()) {
      if (Live(slots[i])) slot = &slots[i];
      else Free(slots[i]);
    }
  if (!slot) {
    for (size_t i = 0; i < kSlots && !slot; ++i) {
      SharedPrinterSlot& s = slots[i];
      // A slot is free when its key is empty; one with a key is taken over only when none of its
      // processes is left.
      if (s.key[0] != 0 && Live(s)) continue;
      if (s.key[0] != 0) Free(s);
      if (!PutKey(s.key, SharedPrinterSlot::kKeyChars, key) ||
          !PutKey(s.printerKey, SharedPrinterSlot::kPrinterKeyChars, printer_key)) {
        // The first key may already be written when the second proves too long, so the slot is
        // wiped rather than left half claimed.
        std::memset(&s, 0, sizeof s);
        return nullptr;
      }
      slot = &s;
    }
    if (!slot) return nullptr;
  }
  // A process takes one holder place however often it attaches, so a single Detach ends its hold.
  for (uint32_t pid : slot->holders)
    if (pid == self) return slot;
  // A holder that ended leaves its place to this one.
  for (uint32_t& pid : slot->holders)
    if (pid == 0 || !win::ProcessAlive(pid)) {
      pid = self;
      return slot;
    }
  // Every holder place belongs to another running process, so the caller gets no slot although the
  // key was found.
  return nullptr;
}

void SharedPrinterTable::Detach(SharedPrinterSlot* slot) {
  if (!slot) return;
  const uint32_t self = win::CurrentProcessId();
  for (uint32_t& pid : slot->holders)
    if (pid == self) pid = 0;
  if (slot->jobPid == self) slot->jobPid = 0;
  // The last one out frees the slot, so the caller must not use the pointer after Detach.
  if (!Live(*slot)) Free(*slot);
}

void SharedPrinterTable::SetCancel(SharedPrinterSlot* slot, int32_t mode, int32_t state) {
  int32_t& field = mode ? slot->backEndCancel : slot->frontEndCancel;
  std::atomic_ref<int32_t> cancelled(Header()->cancelled);
  // Only a change between running and not running moves the count. Going from running to cancelled
  // adds 1; a further change to another state that is not running adds nothing.
  if (field == kRunning && state != kRunning) cancelled.fetch_add(1, std::memory_order_release);
  if (field != kRunning && state == kRunning) cancelled.fetch_sub(1, std::memory_order_release);
  std::atomic_ref<int32_t>(field).store(state, std::memory_order_release);
}

int32_t SharedPrinterTable::Cancel(const SharedPrinterSlot* slot, int32_t mode) const {
  return mode ? slot->backEndCancel : slot->frontEndCancel;
}

bool SharedPrinterTable::PushRequest(SharedPrinterSlot* slot, const SharedRequest& request) {
  if (slot->ringStart >= SharedPrinterSlot::kRing || slot->ringCount > SharedPrinterSlot::kRing) {
    slot->ringStart = slot->ringCount = 0;  // a ring left broken is started afresh
  }
  constexpr size_t kRing = SharedPrinterSlot::kRing;
  // A person's answer to a prompt (queries 7-9) is never lost to a ring
  // full of the monitor's status queries, which the job takes only at its
  // next step: the oldest of those makes room for it, counted as dropped
  // (a dropped query still tells the job that the monitor runs).
  auto answer = [](uint32_t query) { return query >= 7 && query <= 9; };
  if (slot->ringCount == kRing && answer(request.query)) {
    for (uint32_t i = 0; i < kRing; ++i) {
      if (answer(slot->ring[(slot->ringStart + i) % kRing].query)) continue;
      // Later entries move down one place to close the gap, which keeps the order. If places 0 and
      // 1 hold answers and 2 a status query, entry 3 moves to 2, entry 4 to 3, and the new answer
      // goes last. When the ring holds nothing but answers, no place is made and the request is
      // dropped below.
      for (uint32_t j = i; j + 1 < kRing; ++j)
        slot->ring[(slot->ringStart + j) % kRing] = slot->ring[(slot->ringStart + j + 1) % kRing];
      --slot->ringCount;
      ++slot->queriesDropped;
      break;
    }
  }
  const bool room = slot->ringCount < kRing;
  if (room) {
    slot->ring[(slot->ringStart + slot->ringCount) % kRing] = request;
    ++slot->ringCount;
  } else {
    ++slot->queriesDropped;
  }
  // The serial moves on for a dropped request too, so a change in it does not prove that the ring
  // holds something new.
  Store(slot->requestSerial, slot->requestSerial + 1);
  return room;
}

std::vector<SharedRequest> SharedPrinterTable::TakeRequests(SharedPrinterSlot* slot) {
  std::vector<SharedRequest> taken;
  constexpr size_t kRing = SharedPrinterSlot::kRing;
  // Requests come out oldest first, the index wrapping at the ring's end. A broken ring gives an
  // empty list, and either way the ring is empty afterwards.
  if (slot->ringStart < kRing && slot->ringCount <= kRing)  // else a ring left broken is started afresh
    for (uint32_t i = 0; i < slot->ringCount; ++i) taken.push_back(slot->ring[(slot->ringStart + i) % kRing]);
  slot->ringStart = slot->ringCount = 0;
  return taken;
}

void SharedPrinterTable::CopyText(char16_t* out, size_t out_chars, const char16_t* field, size_t field_chars) {
  if (out_chars == 0) return;
  // The length is bounded by both sides: a field without a terminator is read only to its end, and
  // longer text is cut. With out_chars 4, "HELLO" becomes "HEL" and a terminator.
  const size_t n = std::min(out_chars - 1, static_cast<size_t>(std::find(field, field + field_chars, u'\0') - field));
  std::copy(field, field + n, out);
  out[n] = 0;
}

bool SharedPrinterTable::NoneCancelled() const {
  // One load answers for all slots, without a walk through the table. The acquire pairs with the
  // release in SetCancel.
  return std::atomic_ref<int32_t>(Header()->cancelled).load(std::memory_order_acquire) <= 0;
}

bool SharedPrinterTable::JobElsewhere(const SharedPrinterSlot* slot) {
  // The pid is loaded once, so the three tests judge the same value even if another process
  // changes the field meanwhile.
  const uint32_t pid = Load(slot->jobPid);
  return pid != 0 && pid != win::CurrentProcessId() && win::ProcessAlive(pid);
}
