#pragma once
// The printer's capability object for the life of a sheet, with the
// questions its pages ask of it: papers, bins, media types, layout modes and
// symbol sets. Keeps the engine library loaded meanwhile.
#include <cstdint>
#include <vector>

#include "monitor/vp_cap.h"
#include "propui/loaded_dll.h"

class CapabilitiesDll : public LoadedDll {
 public:
  // Print-quality codes, one bit each.
  static constexpr uint16_t kQualityCodes[] = {1, 2, 4};
  static constexpr uint16_t kMediaRecordSize = 20;

  CapabilitiesDll() : LoadedDll(u"PRNCORE.DLL") {}
  bool IsValid() const override { return true; }

  // 1 when the printer's object could be had.
  int OpenCapabilities(const char16_t* printer, const char16_t* port);
  VPCapabilities* capabilities() const { return caps_; }

  // Forwarded to the capability object; each answers its status, or
  // leaves its output alone and answers -1 while none is open.
  int32_t GetUISettings(UISETTINGS* out) const;
  int32_t GetUITemplates(uint16_t* ids, uint16_t count) const;
  int32_t GetUIFlags(uint32_t* out) const;
  int32_t GetPrinterIndex(uint16_t* out) const;
  int32_t GetPrtResFileName(char16_t* buffer, uint32_t size) const;
  int32_t GetPaperList(PAPERLIST* list) const;
  int32_t GetPaperInfo(PAPERINFO* out) const;
  int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res, uint16_t orientation,
                         uint16_t custom_width, uint16_t custom_height) const;
  // A resolution of 0 is taken as 300.
  int32_t GetCustomPaperRange(PAPERRANGE* out, uint16_t x_res, uint16_t y_res) const;
  int32_t GetBillboardMaxSize(uint16_t* out, uint16_t paper, uint16_t custom_width, uint16_t custom_height) const;
  int32_t GetPrinterDataStats(GPDPARAMS* params) const;
  int32_t GetPrtData(const GPDPARAMS* params, void* buffer, uint32_t buffer_size) const;

  // A paper code's size at 300 dpi in portrait (conversion kind 10 first).
  int PaperSizeInDots(uint16_t paper_code, uint16_t* width, uint16_t* height, uint16_t custom_width,
                      uint16_t custom_height) const;
  // Paper conversions of one kind; 0 when the conversion fails, except
  // kind 11 (1536) and kind 12 (2).
  static uint16_t ConvertPaper(int32_t kind, uint16_t value);
  static uint16_t DefaultPaperCode() { return ConvertPaper(9, VPCapabilities::DefaultPaperSize()); }
  // Bin conversions of kinds 7, 8 and 9; 0 when the conversion fails.
  static uint32_t ConvertBin(int32_t kind, uint32_t value);

  // 256 when b holds a (the same paper, or b's width and height each at
  // least a's at 300 dpi), else 512: the two billboard print-mode codes.
  uint16_t ComparePaperFit(uint16_t a, uint16_t b) const;

  static uint16_t MediaClass(uint16_t value) { return uint16_t((value & 0xFF) | 0x200); }
  // The first media record of the class (528 is looked up as 512): its
  // media code and byte offset; 0 when there is none.
  uint16_t FindMedia(uint16_t media_class, uint32_t* offset = nullptr);
  // Kind 1: the media's default quality code; kind 2: the mask of the
  // quality codes it excludes; 0 when not found.
  uint16_t MediaValue(uint16_t media_class, int kind);
  // The media types in table order (loading the table on first use).
  uint16_t MediaCount();
  uint16_t MediaCodeAt(uint16_t index);

  // Layout mode ids and the device mode's print-mode code.
  static uint16_t ModeFromCode(uint16_t code, bool first, bool second);
  static uint16_t CodeFromMode(uint16_t mode, bool flag);
  static uint16_t SymbolSetString(uint16_t symbol_set);
  static uint16_t SymbolSetFromString(uint16_t string_id);

  static bool IsMediaClass512(uint16_t value) { return value == 512; }
  static bool HasFlag0400(uint16_t value) { return value & 0x400; }
  static bool HasFlag2000(uint16_t value) { return value & 0x2000; }
  static bool HasFlag8000(uint16_t value) { return value & 0x8000; }
  static bool IsSpecialPaper(uint16_t value) { return value == 1568 || value == 1569; }

 private:
  // Reads the media-type table (data kind 6) once; whole records only.
  void LoadMediaTable();
  const uint8_t* MediaRecord(uint16_t media_class);

  VPCapabilities* caps_ = nullptr;
  bool media_loaded_ = false;
  std::vector<uint8_t> media_;
};
