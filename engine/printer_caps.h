#pragma once
#include <cstdint>

#include "engine/prncore_api.h"
#include "monitor/vp_cap_records.h"

class VPCapabilities;

// What the engine asks of a printer's capability object. DLGSVC's
// VPCapabilities answers in a running system; a test gives the engine a
// capability object of its own through SetPrinterCapsProvider.
class PRNCORE_API PrinterCaps {
 public:
  virtual ~PrinterCaps();
  // The print mode of a media for content class a, quality b and pen set c.
  virtual int32_t GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c) = 0;
  virtual int32_t GetDotwellIndex(uint16_t* out) = 0;
  virtual int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res,
                                 uint16_t orientation, uint16_t custom_width, uint16_t custom_height) = 0;
  virtual int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result) = 0;
  virtual int32_t GetUISettings(UISETTINGS* out) = 0;
  // The queries below answer -16 unless a capability object serves them.
  virtual int32_t GetBasicInfo(BASICINFO* out);
  virtual int32_t GetEncapsulatorData(EncapsulatorData* out);
  virtual int32_t GetDataCommPathData(DataCommPathData* out);
  // The printer name and the model name; size counts characters.
  virtual int32_t GetFriendlyName(char16_t* buffer, uint32_t size);
  virtual int32_t GetRealName(char16_t* buffer, uint32_t size);
  // 1 when the media is in the media table, and then a quality the media
  // replaces becomes the media's default; 0 otherwise (a capability object
  // of the engine's own lists no media and leaves the quality).
  virtual int32_t IsValidMediaType(uint16_t media, uint16_t* quality);
  // DLGSVC's object behind this view, for the parts that take it directly;
  // null for a capability object of the engine's own.
  virtual VPCapabilities* Object() const;
};

// The shared capability object of a printer and port (an empty port names a
// model): 0, or the capability object's status and null. The objects are
// shared by every job of the process and never freed by their callers.
PRNCORE_API int32_t GetPrinterCaps(const char16_t* printer, const char16_t* port, PrinterCaps** out);

// The engine's view of one of DLGSVC's capability objects, kept as long as
// the process; null for null or when no memory is left.
PRNCORE_API PrinterCaps* PrinterCapsOf(VPCapabilities* caps);

// Where GetPrinterCaps finds capability objects. Null restores DLGSVC's
// cache. Answers the provider that was in place.
using PrinterCapsProvider = int32_t (*)(const char16_t* printer, const char16_t* port, PrinterCaps** out);
PRNCORE_API PrinterCapsProvider SetPrinterCapsProvider(PrinterCapsProvider provider);
