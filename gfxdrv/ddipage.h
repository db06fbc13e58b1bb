#pragma once
// The playback driver's page: the recording state of its black and colour
// layers, their render lists, its page-scan information and its own copy of
// the page description. The engine's document orders pages and tells each
// when to play; the recording layer reaches the page being recorded through
// the job's head (RLPageLink).
#include <cstddef>
#include <cstdint>

#include "engine/dev_cont.h"
#include "engine/page.h"
#include "engine/page_scan.h"
#include "gfxdrv/pool_memory.h"
#include "render/rendpipe.h"
#include "render/rl_page_link.h"

struct RBDEVICE;
struct OutputCall;
struct DibCall;
class SpoolFile;
class PreviewPageImage;
class ReducedPageImage;

// A page-table entry of the front-end spool file as it lies on disk.
#pragma pack(push, 1)
struct SpoolPageEntry {
  uint16_t pageNumber;
  uint32_t start;     // offset of the page's record
  uint32_t length;    // its header and render-list blocks
  uint32_t reserved;  // 0 on disk
};
#pragma pack(pop)
static_assert(sizeof(SpoolPageEntry) == 14);

// A layer code of a page that has no such layer.
inline constexpr uint16_t kNoLayer = 12;

// Kind of the handle that a page description's page-scan slot holds for
// the page's PageScanInfo.
inline constexpr uint32_t kPageScanHandleKind = 0x47440001;

// Render kind of a colour layer drawn by the external 24-bit module.
inline constexpr uint32_t kExternalRenderKind = 0xFFFF0001;

// The render type that RBOpenPage and RLOpenPage take for a stored render
// kind: the internal kinds as they are, the external module's kind as the
// render type naming "RASTX.DLL".
uint32_t RenderTypeOf(uint32_t kind);

class DDIPage final : public Page, public RLPageLink {
 public:
  // A new page: Open's status goes to *status. The page starts with its
  // render lists to be read back (ListsUnloaded) and no back-end file.
  DDIPage(DeviceContext* dc, uint16_t page_number, DDIPage* previous, int32_t* status);
  // Only frees the object: Close has released what the page held.
  ~DDIPage() override;
  DDIPage(const DDIPage&) = delete;
  DDIPage& operator=(const DDIPage&) = delete;

  // Starts the page afresh: no layers, the previous page's description when
  // there is one, and (pages from 1 on, front end only) its page-scan
  // information. Drops the job's realised objects. PSICreate's status, or 0.
  int32_t Open(DeviceContext* dc, uint16_t page_number, Page* previous) override;
  // Plays the page's bands to the virtual printer (or into a preview image).
  int32_t Render(DeviceContext* dc, uint16_t page_number, int32_t last_pass, PreviewPageImage* image,
                 int32_t image_only) override;
  // Makes the page current and releases its layers, render lists, page-scan
  // information and the context's band bitmaps; forget_current also drops
  // it as the job's current page. The first failing release, else 0.
  int32_t Close(DeviceContext* dc, int32_t forget_current) override;

  // Page set-up, between the page-scan pass and the recording pass: print
  // mode, layer formats and bands, the layers' recorders, and the page's
  // record in the spool file or its render lists. The print mode's or the
  // layer set-up's failure, else that of opening the layers.
  int32_t SetUpPage(DeviceContext* dc);
  // What the page scan found: *blank (nothing) or *colour (colour marks, or a
  // layout that combines pages); the page's monochrome flag set for a blank
  // or monochrome page. 0.
  int32_t ClassifyPage(DeviceContext* dc, bool* blank, bool* colour);
  // The page's content class (10, 11 or 12) from what it holds and how
  // many palette colours it used. 0.
  int32_t ChooseContentClass(DeviceContext* dc, bool blank, bool colour);
  // The page's print mode, layer resolutions and paper formats, and its
  // band count: 0, or the capability object's failure.
  int32_t SetUpPrintMode(DeviceContext* dc, bool colour);
  // The pixel format of each layer from the print mode's kinds (the "External24"
  // setting chooses the external module for 24-bit colour). 0; -1 without
  // the settings; -1600 for kinds or resolutions no layer format serves.
  int32_t SetUpLayers(DeviceContext* dc);
  // The descriptions and band geometry of the colour and of the black
  // layer; the black bands cover what the colour bands cover. 0, or -1600
  // for a page the bands cannot cut.
  int32_t SetUpColourStuff(DeviceContext* dc, bool scale_hatch);
  int32_t SetUpBlackStuff(DeviceContext* dc, bool scale_hatch);
  // Hands the job and the page description to the outside test library
  // when "TestAutomation" asks for it. 0.
  int32_t RunTestHook(DeviceContext* dc);
  // Describes the layers and opens a recorder for each, then starts the
  // page's spool record (saved pages) or opens a render-list store per
  // layer with the spill file. 0; -1 without the settings; the first
  // failure otherwise.
  int32_t OpenLayers(DeviceContext* dc);
  // A recorder for one layer in `slot`, counted whatever its opening did.
  int32_t OpenRecorder(DeviceContext* dc, PAGESTUFFtag* stuff, PoolRecord<RBDEVICE>* slot, uint32_t render_kind);
  // Raises the job's largest page extent (1/2400 inch) to this page's paper.
  void NoteLargestPaper(DeviceContext* dc);
  // Ends the recording of both layers and frees their recorders: 0, or
  // the first failure to free one.
  int32_t CloseRecorders(DeviceContext* dc);

  // The page's record in the front-end spool file: its header at page start
  // (0, or the first write that failed), its end with the page-table entry
  // (0 or the allocation failure), and the reading back of a record at
  // `start` of `length` bytes into render lists and page-scan information
  // (0; -1602 for a record that is not this page's or does not hold
  // together; another failure as it came).
  int32_t SpoolPageHeader(DeviceContext* dc);
  int32_t SpoolPageEnd(DeviceContext* dc);
  int32_t UnspoolPage(SpoolFile* file, DeviceContext* dc, uint32_t start, uint32_t length);
  // Where the back end finds the page: 0, or -504 (logged) without a file,
  // start or length.
  int32_t SetSpoolExtent(SpoolFile* file, SpoolPageEntry entry);

  // Records an Output call into the layers that must hold it (the page
  // scan tells): the recorder's answer of the last layer written, -1
  // without layers or when the points cannot be scaled.
  int32_t RecordOutput(DeviceContext* dc, const OutputCall& call);
  // Records a bitmap into the layers that must hold it, and knocks black
  // text out of the black layer under a colour bitmap: the source rows the
  // recorder took, 0 when it took none.
  uint16_t RecordBitmap(DeviceContext* dc, const DibCall& call);
  // Draws a kernel text packet into the layers its colours and the page
  // scan call for: 1, also on a page without layers; 0 when the text
  // engine failed.
  int32_t TextOut(DeviceContext* dc, uint8_t* packet, const CVRECT* clip);
  // The black (or colour) layer is there and open for recording.
  bool Recording(bool black) const {
    return black ? BlackLayer != kNoLayer && blackRecorder : ColourLayer != kNoLayer && colourRecorder;
  }

  // Places the page in cell `slot` (from 1) of a preview sheet of columns x
  // rows cells, each image_width x image_height on screen. 0; -4 without
  // context or image.
  int32_t PlaceOnSheet(DeviceContext* dc, ReducedPageImage* image, uint16_t slot, uint16_t columns, uint16_t rows,
                       uint16_t image_width, uint16_t image_height);

  RLDEVICE* BlackList() override { return blackList.record; }
  RLDEVICE* ColourList() override { return colourList.record; }
  void AddRecordLength(uint32_t bytes) override { RecordLength += bytes; }

  // Non-zero while the page's render lists must be read back from the spool
  // file before it plays (kept in the page description, which is spooled).
  uint32_t ListsUnloaded() const { return PageData.listsUnloaded; }
  // The page's 16 drawing-call counters.
  uint32_t* CallCounters() {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(&PageData) + offsetof(PUBLICPAGEDATA, callCounts));
  }

  uint16_t RecorderCount = 0;
  uint16_t BandCount = 0;
  int32_t KeptByPrinter = 0;
  uint32_t EndPageInfo = 0;
  int32_t KeepRequest = 0;
  PAGESTUFFtag BlackStuff{};
  PAGESTUFFtag ColourStuff{};
  uint16_t ColourBitsPerPixel = 0, BlackBitsPerPixel = 0, ColourPlanes = 0, BlackPlanes = 0;
  uint8_t BlackRenderKind = 0;
  uint32_t ColourRenderKind = 0;
  uint16_t PageNumber = 0;
  uint32_t RecordLength = 0;
  int32_t RecordStart = 0;
  PoolRecord<RBDEVICE> blackRecorder;
  PoolRecord<RLDEVICE> blackList;
  uint16_t BlackLayer = kNoLayer;
  PoolRecord<RBDEVICE> colourRecorder;
  PoolRecord<RLDEVICE> colourList;
  uint16_t ColourLayer = kNoLayer;
  PageScanInfo* ScanInfo = nullptr;
  // Packed; aligned here so that its 32-bit counters at 1320 are.
  alignas(8) PUBLICPAGEDATA PageData{};
  SpoolFile* BackEndFile = nullptr;
  uint32_t BackEndStart = 0;
  uint32_t BackEndLength = 0;

 private:
  // The handle that the page description's page-scan slot holds for
  // ScanInfo.
  void ForgetScanInfo(DeviceContext* dc, int32_t* first_failure);
  // A render-list store for one layer in `slot`: 0 or the failure (logged
  // when the store refuses).
  int32_t OpenList(DeviceContext* dc, PAGESTUFFtag* stuff, PoolRecord<RLDEVICE>* slot, uint32_t render_kind);
  // Closes and frees both render-list stores.
  void CloseLists(DeviceContext* dc, int32_t* first_failure);
};
