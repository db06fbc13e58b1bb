#pragma once
// The language window (template 1100): the languages of the language INI
// in a list, one of them chosen for the language-dependent files.
#include <string>
#include <string_view>

#include "setup/setup_state.h"

namespace setup {

inline constexpr int kLanguageTemplate = 1100;
inline constexpr int kLanguageList = 1102;
inline constexpr int kLanguagePrompt = 1101;
inline constexpr int kLanguageOk = 1050;
inline constexpr int kEtchedLine = 1004;

// Splits a language INI value "folder,first name,second name," into its
// entry; the folder is kept only when it holds the first language-dependent
// file. False when a field is missing or empty.
bool ParseLanguageEntry(const SetupState& s, std::u16string_view value, LanguageEntry* out);
// The text the list shows for an entry.
std::u16string LanguageListText(const LanguageEntry& e);
// Reads the languages of the language INI into s.languages and the list.
void FillLanguageList(SetupState& s, ui::HWND list);

// Shows the language window, when the configuration names a language INI
// that is there, and runs it until the user has chosen; the preparing
// window goes away first.
void ChooseLanguage(SetupState& s);

}  // namespace setup
