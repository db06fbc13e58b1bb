#pragma once
#include <cstddef>
#include <cstdint>

#include "comsvc/cs_memory.h"
#include "engine/prncore_api.h"

struct DeviceContext;
struct PUBLICPAGEDATA;
class SpoolFile;

// Statuses of the page scan besides the engine's -4.
enum : int32_t {
  kPSIErrNoMemory = -1700,  // the planes cannot be had at either cell size
};

// The kinds of content a page scan tracks, one plane each, in the order of
// the flags of PSIOBJECT.
enum PSIKind : uint32_t {
  kPSIBlack = 0,
  kPSIColour = 1,
  kPSIGrey = 2,
  kPSIPresent = 3,
  kPSIBlackText = 4,
  kPSIDestination = 5,
  kPSIKinds = 6,
};

#pragma pack(push, 1)
// A drawn object's rectangle in pixels of the printable area, and one flag
// per kind: what it draws when registered, what lies under it when asked.
struct PSIOBJECT {
  int16_t left, top, right, bottom;
  uint32_t flags[kPSIKinds];
};
#pragma pack(pop)
static_assert(sizeof(PSIOBJECT) == 32);
static_assert(offsetof(PSIOBJECT, flags) == 8);

// The stored record: cell shift (u16), colour-on-page and monochrome flags
// (u32 each), little-endian, then the six planes at the geometry that the
// page description gives for that cell shift.
inline constexpr uint32_t kPSIRecordHeader = 10;

// One page's coarse map of what was drawn where: per kind, one bit per cell
// of 8 x 8 (or, when memory is short, 16 x 16) pixels over the sheet's
// printable area, rows of cells one after another, most significant bit
// first; and two page-wide flags.
class PageScanInfo {
 public:
  // Where cells lie for a page: the printable area and the planes' shape.
  // Sizes are 32-bit: a Legal sheet at 600 dpi needs more than 64 KiB a
  // plane.
  struct Geometry {
    uint32_t width = 0, height = 0;  // printable pixels
    uint32_t bytesPerRow = 0, rows = 0;
    uint32_t planeSize = 0;
  };
  static Geometry GeometryOf(const PUBLICPAGEDATA& page, uint16_t cell_shift);

  PageScanInfo() = default;
  ~PageScanInfo() { FreePlanes(); }
  PageScanInfo(const PageScanInfo&) = delete;
  PageScanInfo& operator=(const PageScanInfo&) = delete;

  // Six zero-filled planes for the page at the cell shift, or none.
  bool AllocatePlanes(const PUBLICPAGEDATA& page, uint16_t cell_shift);
  void FreePlanes();

  CSMemObject handles[kPSIKinds] = {};
  uint8_t* planes[kPSIKinds] = {};
  uint16_t cellShift = 3;
  Geometry geometry;
  uint32_t colourOnPage = 0;
  uint32_t monochrome = 1;
  uint32_t turnedSheet = 0;
  uint16_t resolution = 0;
};

// Makes the page's scan information: 0; -4 for a null argument; -1700 when
// the planes cannot be had even with 16-pixel cells (null handed out).
extern "C" PRNCORE_API int32_t PSICreate(DeviceContext* context, PUBLICPAGEDATA* page, PageScanInfo** out);
// -4 for a null object.
extern "C" PRNCORE_API int32_t PSIDestroy(DeviceContext* context, PageScanInfo* info);
// Clamps the rectangle to the printable area (written back) and marks its
// cells in the plane of every flag set (flag 0 goes to plane 1 when flag 5
// is set too). 0 or -4.
extern "C" PRNCORE_API int32_t PSIRegisterObject(PageScanInfo* info, PSIOBJECT* object, DeviceContext* context,
                                                 PUBLICPAGEDATA* page);
// Clamps the rectangle the same way and sets each flag whose plane has a
// mark inside it. 0 or -4.
extern "C" PRNCORE_API int32_t PSIGetAreaInfo(PageScanInfo* info, PSIOBJECT* object, DeviceContext* context,
                                              PUBLICPAGEDATA* page);
// The next run of strips, from the start row on, that holds black but no
// colour: its first row and the row where it ends (the last empty strip
// before colour, or the end of the scan); both 0xFFFF when there is none.
// Rows are in the caller's resolution. 0 or -4.
extern "C" PRNCORE_API int32_t PSIGetNextKArea(PageScanInfo* info, PUBLICPAGEDATA* page, uint16_t start_row,
                                               uint16_t* first_row, uint16_t* last_row, uint16_t resolution);
extern "C" PRNCORE_API uint32_t PSIIsColorOnPage(PageScanInfo* info);
extern "C" PRNCORE_API uint32_t PSIIsMonochromePage(PageScanInfo* info);
// Appends the stored record to the spool file; bytes receives its length.
// 0, -4, or the spool file's failure.
extern "C" PRNCORE_API int32_t PSISpoolPSInfo(PageScanInfo* info, DeviceContext* context, SpoolFile* file,
                                              uint32_t* bytes);
// Reads a stored record at the file's position; the planes are made again
// when the record's cell shift differs from the object's. 0; -4 for a null
// argument or a record whose cell shift is neither 3 nor 4; -1700; -521
// for a record cut short; or the spool file's failure. On failure the
// object is left empty.
extern "C" PRNCORE_API int32_t PSIUnspoolPSInfo(PageScanInfo* info, DeviceContext* context, PUBLICPAGEDATA* page,
                                                SpoolFile* file, uint32_t* bytes);
