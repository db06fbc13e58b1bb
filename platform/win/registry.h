#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/export.h"
#include "platform/win/status.h"

namespace win {

enum class RegType : uint32_t { Sz = 1, Binary = 3, Dword = 4, MultiSz = 7 };

struct RegValue {
  RegType type = RegType::Sz;
  std::u16string text;               // Sz
  uint32_t number = 0;               // Dword
  std::vector<uint8_t> bytes;        // Binary
  std::vector<std::u16string> list;  // MultiSz

  static RegValue Text(std::u16string s) { RegValue v; v.text = std::move(s); return v; }
  static RegValue Number(uint32_t n) { RegValue v; v.type = RegType::Dword; v.number = n; return v; }
  bool operator==(const RegValue&) const = default;
};

// The registry: one text file per hive ("HKEY_LOCAL_MACHINE",
// "HKEY_CURRENT_USER", "HKEY_USERS", "HKEY_CLASSES_ROOT") under the root's
// registry folder. Key paths are backslash-separated and match without
// regard to case. Every call reads, and where it changes something writes
// back, the hive in one step under the hive's lock.
class WIN_API Registry {
 public:
  static Status CreateKey(std::u16string_view hive, std::u16string_view path);
  static bool KeyExists(std::u16string_view hive, std::u16string_view path);
  static std::optional<RegValue> GetValue(std::u16string_view hive, std::u16string_view path,
                                          std::u16string_view name);
  // Creates the key (and its parents) as needed.
  static Status SetValue(std::u16string_view hive, std::u16string_view path, std::u16string_view name,
                         const RegValue& value);
  static Status DeleteValue(std::u16string_view hive, std::u16string_view path, std::u16string_view name);
  // Deletes the key with all its sub-keys.
  static Status DeleteKey(std::u16string_view hive, std::u16string_view path);
  // Immediate sub-key names, in the order they were created.
  static std::vector<std::u16string> SubKeys(std::u16string_view hive, std::u16string_view path);
  static std::vector<std::u16string> ValueNames(std::u16string_view hive, std::u16string_view path);
};

}  // namespace win
