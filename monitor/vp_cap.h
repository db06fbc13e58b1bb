#pragma once
// VPCapabilities: one printer's capability object, read from its model's
// capability file and shared by every caller of the process through a
// cache of at most 100 objects (named mutex "CVK4vpcap"). Callers never
// create or free an object; the cache frees them all when it ends.
//
// Every query answers 0 on success and -4 when the object has no file data
// or an out argument is null, unless stated. A failing query writes nothing.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/cap_format.h"
#include "monitor/vp_cap_records.h"

class PerPrinter;

class DLGSVC_API VPCapabilities {
 public:
  VPCapabilities(const VPCapabilities&) = delete;
  VPCapabilities& operator=(const VPCapabilities&) = delete;

  // The shared object for this printer name and port (both compared
  // exactly); 0, or -4 and null when it cannot be had. An empty port names
  // a model: the printer name is then taken as the model name.
  static int32_t VPCapGetPointer(VPCapabilities*& out, const char16_t* printer, const char16_t* port);
  // The same for the printer name and port a PerPrinter holds; -4 when
  // either cannot be read.
  static int32_t VPCapGetPointer(VPCapabilities*& out, PerPrinter& printer);

  // ---- names and fixed data ----------------------------------------------
  int32_t GetVPCVersion(Version* out) const;
  // Copies the text with its terminator; -4 when it is not shorter than size.
  int32_t GetFriendlyName(char16_t* buffer, uint32_t size) const;    // the printer name
  int32_t GetRealName(char16_t* buffer, uint32_t size) const;        // the printer's model name
  int32_t GetModelName(char16_t* buffer, uint32_t size) const;       // as the file states it
  int32_t GetPrtResFileName(char16_t* buffer, uint32_t size) const;  // printer-resource module
  int32_t GetPrinterIndex(uint16_t* out) const;  // model index held by the file
  int32_t GetDotwellIndex(uint16_t* out) const;  // halftoning-table index
  int32_t GetBasicInfo(BASICINFO* out) const;
  int32_t GetDefaults(DEFAULTS* out) const;
  int32_t GetEncapsulatorData(EncapsulatorData* out) const;  // value 7 left as given
  int32_t GetDataCommPathData(DataCommPathData* out) const;
  int32_t GetPaperInfo(PAPERINFO* out) const;
  int32_t GetLinkInfo(LINKINFO* out) const;
  int32_t GetUISettings(UISETTINGS* out) const;
  int32_t GetUIFlags(uint32_t* out) const;
  int32_t GetBillBoardTemplate(uint16_t* out) const;
  // The property-page templates enabled by the template flags, then a 0;
  // writes at most count entries (10 always suffice).
  int32_t GetUITemplates(uint16_t* ids, uint16_t count) const;
  // The video file of a link code; -16 (buffer emptied) when there is none.
  int32_t FindVideo(uint32_t link_code, char16_t* buffer, uint32_t size) const;

  // ---- tables and data areas ---------------------------------------------
  // Loads table 0 (papers), 1 (events) or 2 (media types) once; 0, -804 when
  // the file cannot be opened, -805 when the table does not fit the format.
  int32_t LoadTable(uint16_t table);
  // An event's record; an event the table lacks gives its id and zeros;
  // -803 for ids outside 0-63 (record zeroed).
  int32_t GetEventInfo(EVENT_TYPE event, EventInfo* out);
  // Kinds 4-7: the size of that data, offset 0, present = size > 0.
  int32_t GetPrinterDataStats(GPDPARAMS* params) const;
  // Reads params->size bytes at params->offset within the data of the kind;
  // -4 when the buffer cannot take them or they lie outside the data, -804
  // when the file cannot be opened, -805 when the file no longer holds them.
  int32_t GetPrtData(const GPDPARAMS* params, void* buffer, uint32_t buffer_size) const;
  int32_t GetEscapeSize(uint16_t* out) const;
  // Reads the whole escape table and escape data.
  int32_t FillEscapeInfo(EscapeEntry* table, uint32_t table_bytes, uint8_t* data, uint32_t data_bytes) const;
  // 1 when the media is in the media table, else 0; replaces a quality the
  // media does not take by its default.
  int32_t IsValidMediaType(uint16_t media, uint16_t* quality);
  // The drawing resolution of a media and quality index (300 x 300 unless
  // the table says otherwise).
  int32_t GetGDIRes(uint16_t media, uint16_t quality_index, uint32_t high_res, Res_2d* out);
  // The print-mode record of a media for content class a (10-12), quality
  // b (0-2) and pen set c (20-22; 24 reads 21).
  int32_t GetPrintMode(PrintMode* out, uint16_t media, uint16_t a, uint16_t b, uint16_t c);

  // ---- papers ------------------------------------------------------------
  // Resolutions 75, 150, 300, 600, 1200 and 2400 dpi are accepted.
  // Orientation 1 is portrait, anything else landscape. The custom size
  // (1/300 inch) is used for paper 19 only.
  int32_t GetPaperFormat(PAPERFORMAT* out, uint16_t paper, uint16_t x_res, uint16_t y_res, uint16_t orientation,
                         uint16_t custom_width, uint16_t custom_height);
  int32_t GetCustomPaperRange(PAPERRANGE* out, uint16_t x_res, uint16_t y_res) const;
  // Fills the ids of the class the caller set in list->paperClass.
  int32_t GetPaperList(PAPERLIST* list);
  // The billboard pages (1-5) that a paper allows.
  int32_t GetBillboardMaxSize(uint16_t* out, uint16_t paper, uint16_t custom_width, uint16_t custom_height);

  // ---- conversions (no object needed) ------------------------------------
  static int32_t ConvertPaperSizes(int32_t kind, uint16_t value, uint16_t* result);
  static int32_t ConvertPaperBins(int32_t kind, uint32_t value, uint32_t* result);
  // System paper 1 (Letter) or 9 (A4) for the user's country.
  static uint16_t DefaultPaperSize();

 private:
  friend class VPCapCache;
  // The names an object was made for; the cache finds objects by them.
  const std::u16string& PrinterName() const { return printer_; }
  const std::u16string& Port() const { return port_; }
  VPCapabilities();
  ~VPCapabilities();

  // Finds, opens and checks the file; 0, -804 or -805.
  int32_t Create(const char16_t* printer, const char16_t* port);
  int32_t OpenAndCheck();
  bool HasFileData() const { return header_ && block_; }
  // Reads size bytes at file position pos; -804 or -805.
  int32_t ReadFileArea(uint32_t pos, uint32_t size, void* out) const;
  int32_t ReadTable(uint16_t table);
  int32_t FindPaper(uint16_t id, capfile::PaperRecord* out);
  const capfile::MediaTypeRecord* FindMedia(uint16_t media) const;
  capfile::Area AreaOfKind(uint16_t kind) const;

  std::unique_ptr<capfile::Header> header_;
  std::unique_ptr<capfile::Block> block_;

  // Tables load once, under the lock, whichever job thread asks first.
  std::mutex table_lock_;
  std::atomic<bool> loaded_[3] = {false, false, false};
  std::vector<capfile::EventRecord> events_;
  std::vector<capfile::PaperRecord> papers_;
  std::vector<capfile::MediaTypeRecord> media_;

  uint16_t model_index_;
  std::u16string printer_;     // up to 259 characters
  std::u16string real_name_;   // up to 63 characters
  std::u16string port_;        // up to 127 characters
  std::u16string path_;        // the capability file
};

// The cache's life: started at library start (or by the first request) and
// ended at library end, which frees every cached object.
DLGSVC_API void VPCapCacheStart();
DLGSVC_API void VPCapCacheEnd();
