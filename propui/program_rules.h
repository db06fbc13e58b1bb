#pragma once
// Per-program rules: "APPRULES.CFG" of the printer-driver directory,
// section "COMMON", one key per program base name. A value holds up to
// three comma-separated items, one per OS family (CSGetOSVersion 1, 2, 3);
// double quotes group text that holds commas. An item is a number and flag
// numbers, each after a '|': "5|3|8" is program number 5 with flag values
// 1 shl 2 and 1 shl 7.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/common/devmode.h"

// The longest rule value read, in characters.
inline constexpr size_t kRuleValueChars = 128;

// The item of OS family `os_code` (1 to 3; other codes pick none) into
// `out` of `size` characters (at most size - 1 and a terminator, whatever
// its quoting): blanks around it and one pair of enclosing quotes removed.
void PickRuleItem(char16_t* out, size_t size, const char16_t* value, int32_t os_code);
// ProgramNumber := the number before the first '|', when the item has one.
void ParseRuleNumber(DRIVERDEVMODE* dm, const char16_t* item);
// Every number b after a '|' sets the flag 1 (b of 0 or 1) or 1 shl (b - 1).
void ParseRuleFlags(DRIVERDEVMODE* dm, const char16_t* item);
// Clears ProgramNumber and ProgramFlags, then applies the rule of the
// program named by ProgramName for the running OS family. Answers 1.
int32_t ApplyProgramRules(DRIVERDEVMODE* dm);

// The calling program's base name, and whether it is the spooler
// ("spoolss", without regard to case), whose calls get no rules.
std::u16string CallingProgram();
bool IsSpoolerProgram(const std::u16string& name);
// ProgramName := the calling program's base name (at most 254 characters).
void SetProgramName(DRIVERDEVMODE* dm, const std::u16string& name);
