#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/device/machine_node.h"
#include "engine/device/node_list.h"
#include "engine/device/plane_source_set.h"
#include "engine/prncore_api.h"

// A colour pen's offset cycle: the table is read cyclically, one value per
// sweep of the pen's plane.
struct PassTableRecord {
  const uint8_t* table = nullptr;
  uint8_t length = 0;
  uint8_t position = 0;

  int8_t Next() {
    if (table == nullptr || length == 0) return 0;
    const int8_t v = static_cast<int8_t>(table[position]);
    position = static_cast<uint8_t>((position + 1) % length);
    return v;
  }
};

// Owns everything one print mode builds (machine nodes, conditions, values,
// row ranges, source sets, pass tables, the sweep mark) and frees it all
// with itself: nothing a mode builds is freed on its own. An object the
// arena cannot list is freed at once and answered as null.
class PRNCORE_API ModeArena {
 public:
  ModeArena();
  virtual ~ModeArena();
  ModeArena(const ModeArena&) = delete;
  ModeArena& operator=(const ModeArena&) = delete;

  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto object = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = object.get();
    return Keep(std::move(object)) ? raw : nullptr;
  }

  PassTableRecord* AddPassTable(const uint8_t* table, uint8_t length);
  int32_t* AddInteger(int32_t value);

  int32_t ValueCount() const { return values_.Count(); }
  int32_t NodeCount() const { return nodes_.Count(); }
  int32_t ConditionCount() const { return conditions_.Count(); }
  int32_t RangeCount() const { return ranges_.Count(); }
  int32_t SourceSetCount() const { return source_sets_.Count(); }
  int32_t PassTableCount() const { return pass_tables_.Count(); }
  int32_t IntegerCount() const { return integers_.Count(); }

 private:
  // Appends the item at the list's tail; false (the item stays with the
  // caller) when no node can be had.
  static bool Append(NodeList& list, void* item);
  template <typename Base>
  static bool KeepIn(NodeList& list, std::unique_ptr<Base> object) {
    if (!Append(list, object.get())) return false;
    object.release();
    return true;
  }
  template <typename T>
  bool Keep(std::unique_ptr<T> object) {
    if constexpr (std::is_base_of_v<MachineValue, T>) {
      return KeepIn<MachineValue>(values_, std::move(object));
    } else if constexpr (std::is_base_of_v<MachineNode, T>) {
      return KeepIn<MachineNode>(nodes_, std::move(object));
    } else if constexpr (std::is_base_of_v<MachineCondition, T>) {
      return KeepIn<MachineCondition>(conditions_, std::move(object));
    } else if constexpr (std::is_base_of_v<RowRangeSource, T>) {
      return KeepIn<RowRangeSource>(ranges_, std::move(object));
    } else {
      static_assert(std::is_same_v<T, PlaneSourceSet>, "the arena keeps machine objects and source sets");
      return KeepIn<PlaneSourceSet>(source_sets_, std::move(object));
    }
  }

 public:
  // Source sets come from their factories.
  PlaneSourceSet* AddSourceSet(std::unique_ptr<PlaneSourceSet> set) {
    PlaneSourceSet* raw = set.get();
    return raw != nullptr && KeepIn<PlaneSourceSet>(source_sets_, std::move(set)) ? raw : nullptr;
  }

 private:
  template <typename T>
  static void DeleteAll(NodeList& list);

  NodeList values_;
  NodeList nodes_;
  NodeList conditions_;
  NodeList ranges_;
  NodeList source_sets_;
  NodeList pass_tables_;
  NodeList integers_;
};
