/*
 * Keeps each object as an untyped pointer in the list for its base type, and deletes it through
 * that same type when the arena goes.
 */
#include "engine/device/mode_arena.h"

ModeArena::ModeArena() = default;

template <typename T>
void ModeArena::DeleteAll(NodeList& list) {
  NodeIterator it(list);
  it.ToHead();
  while (it.IsValid()) delete static_cast<T*>(list.RemoveAndGet(it));
}

ModeArena::~ModeArena() {
  // The integers go last, after the values that may point at the sweep mark among them.
  DeleteAll<MachineValue>(values_);
  DeleteAll<MachineNode>(nodes_);
  DeleteAll<MachineCondition>(conditions_);
  DeleteAll<RowRangeSource>(ranges_);
  DeleteAll<PlaneSourceSet>(source_sets_);
  DeleteAll<PassTableRecord>(pass_tables_);
  DeleteAll<int32_t>(integers_);
}

bool ModeArena::Append(NodeList& list, void* item) {
  NodeIterator it(list);
  it.ToTail();
  return list.InsertAfter(it, item) == 0;
}

PassTableRecord* ModeArena::AddPassTable(const uint8_t* table, uint8_t length) {
  // Only the table's address is kept, so the table must stay valid as long as the record is read.
  auto record = std::make_unique<PassTableRecord>(PassTableRecord{table, length, 0});
  PassTableRecord* raw = record.get();
  return KeepIn<PassTableRecord>(pass_tables_, std::move(record)) ? raw : nullptr;
}

int32_t* ModeArena::AddInteger(int32_t value) {
  auto integer = std::make_unique<int32_t>(value);
  int32_t* raw = integer.get();
  return KeepIn<int32_t>(integers_, std::move(integer)) ? raw : nullptr;
}
