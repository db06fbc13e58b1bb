#pragma once
// CUSTSET's options: driver-wide 16-bit values under keys of section
// "Common" of the main settings store, offered as the rules file
// "APPRULES.CFG" says, or set one at a time by an option code.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct OptionEntry {
  const char16_t* key;
  uint16_t label;  // string id of RESPACK
  bool restart;    // a change asks whether to log off
};
// The built-in table, in its order.
std::span<const OptionEntry> OptionTable();

inline constexpr size_t kMostOffered = 10;

struct OfferedOption {
  const OptionEntry* entry;
  uint16_t fallback;  // the rules file's default
  bool checked = false;  // the state when the dialog opened
};

// The rules file's sections: "ConfigDefault,<n>" (0 Windows 3.1, 1 Windows
// 95, 2 NT) first, then "ConfigDefault". An option is offered when either
// names its key (at most ten, in table order); its default is the first
// character of the value as a digit, 0 when that is no digit.
std::vector<OfferedOption> ReadOfferedOptions(const std::filesystem::path& rules, int32_t os_version);

// An option code of the command line: the key, the value it sets and
// whether the restart question follows; null for a number that is none.
struct OptionCode {
  uint16_t code;
  const char16_t* key;
  uint16_t value;
  bool restart;
  bool windows95_only;
};
const OptionCode* FindOptionCode(int32_t code);

// Applies an option code to "Common". kAskRestart when the value changed
// and the code asks; kUnchanged also for a code that does nothing on this
// system; kNoStore when the section cannot be opened.
enum class ApplyResult { kUnchanged, kChanged, kAskRestart, kNoStore };
ApplyResult ApplyOptionCode(const OptionCode& code, int32_t os_version);
// The file the options are kept in, and why it cannot be written (empty
// when the place shows no reason), for the message of a failed save.
std::string OptionStoreProblem();

// The value of an option in "Common"; a missing key gets the default stored.
bool ReadOption(const OfferedOption& option, bool* stored_ok = nullptr);
// Stores the states; true when an option with the restart flag changed.
// *stored_ok is false when a state could not be stored.
bool StoreOptions(const std::vector<OfferedOption>& options, const std::vector<bool>& states, bool* stored_ok);
