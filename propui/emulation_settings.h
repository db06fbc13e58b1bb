#pragma once
// The emulation page's values: sixteen words of section "PERSEMUL" of the
// profile file "GFXDRV.INI", and how the page's controls show them.
#include <cstdint>

#include "propui/option_words.h"

struct EmulationSettings {
  enum : uint8_t {
    kSymbolSet, kCarriageReturn, kFontSize, kTypeface, kExtension, kPersonality, kPrintMode, kTopMargin,
    kCodeType, kAutoWrap, kCondense, kLinesPerInch, kTextQuality, kPrintQuality, kPaperSize, kPaperType,
    kWordCount
  };
  int16_t words[kWordCount];
};
static_assert(sizeof(EmulationSettings) == 32);

// GetPrivateProfileInt / WritePrivateProfileString on [PERSEMUL] of
// "GFXDRV.INI"; the value is written as signed decimal text.
int ReadEmulationInt(const char16_t* key, int def);
void WriteEmulationInt(const char16_t* key, int value);

// Every word with its default: the symbol set as its string id, the paper
// as its paper name string (conversion kind 11).
void ReadEmulationSettings(EmulationSettings* out);
// Every key in the file's order, the symbol set and the paper converted back.
void WriteEmulationSettings(const EmulationSettings& in);

// The words shown by the pairs, the personality and print-quality groups
// and the lines-per-inch number (the symbol set, paper and media are the
// sheet logic's lists).
void LoadEmulationControls(const EmulationSettings& in, const ControlFinder& find);
void SaveEmulationControls(EmulationSettings* out, const ControlFinder& find);
