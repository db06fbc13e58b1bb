/*
 * Translates a driver device mode into the job's DCSETUP, reading most fields by byte offset
 * through DevModeView. FillJobSetup gathers everything in a zeroed local and copies it out at the
 * end, so the caller's structure is replaced whole. RemapPaperCodes edits the device mode in place
 * and is not called by FillJobSetup, so remapped codes reach the setup only if it has run before.
 */
#include "gfxdrv/job_setup.h"

#include "gfxdrv/packet_bytes.h"

namespace {

// The device mode's fields by byte offset.
class DevModeView {
 public:
  // Holds only a pointer, so the device mode must outlive the view.
  explicit DevModeView(const DRIVERDEVMODE& dm) : bytes_(reinterpret_cast<const uint8_t*>(&dm)) {}
  uint16_t W(size_t offset) const { return LoadField<uint16_t>(bytes_ + offset); }
  int16_t S(size_t offset) const { return LoadField<int16_t>(bytes_ + offset); }
  uint32_t D(size_t offset) const { return LoadField<uint32_t>(bytes_ + offset); }

 private:
  const uint8_t* bytes_;
};

// Public fields.
constexpr size_t kOrientation = 76, kPaperSize = 78, kCopies = 86, kColor = 92, kDuplex = 94, kCollate = 100;

// Combines the binding edge with the page's orientation. Duplex 2 gives 2 in portrait (1) and 3 in
// landscape (2); duplex 3 gives the reverse. Any other duplex value means one-sided, 1.
uint16_t TwoSidedMode(uint16_t duplex, uint16_t orientation) {
  switch (duplex) {
    case 1: return 1;
    case 2: return orientation == 2 ? 3 : 2;
    case 3: return orientation == 1 ? 3 : 2;
    default: return 1;
  }
}

}  // namespace

// Acts only when BannerPage is 1 and leaves other paper codes alone. A second run changes nothing,
// because none of the new codes is itself remapped.
void RemapPaperCodes(DRIVERDEVMODE& dm) {
  if (dm.BannerPage != 1) return;
  switch (dm.dmPublic.dmPaperSize) {
    case 1: dm.dmPublic.dmPaperSize = 274; break;
    case 8: dm.dmPublic.dmPaperSize = 287; break;
    case 9: dm.dmPublic.dmPaperSize = 275; break;
    default: break;
  }
}

// Tells whose resolution FillJobSetup takes: these layouts use the one passed in as gdi, the
// others, such as 32, the device mode's own.
bool UsesCapabilityResolution(uint16_t layout_mode) {
  switch (layout_mode) {
    case 1: case 2: case 8: case 16: case 256: case 512: return true;
    default: return false;
  }
}

void FillJobSetup(const DRIVERDEVMODE& dm, uint32_t mode, const DeviceContext& context, uint16_t defaults_word,
                  const Res_2d& gdi, DCSETUP* setup) {
  const DevModeView d(dm);
  const uint16_t layout = d.W(790);
  const uint16_t orientation = d.W(kOrientation);
  DCSETUP s{};
  s.quality = d.W(226);                                          // 1
  s.pageWord2 = d.W(230);                                        // 2
  uint16_t colour = d.S(kColor) == 1 ? 1 : d.W(232);             // 3: monochrome asks for grey
  // Any non-zero colour keeps its low byte and gains bit 2: monochrome's 1 becomes 3, and 0x0104
  // becomes 6. Zero stays 0.
  s.pageFlags = colour != 0 ? static_cast<uint16_t>((colour & 0xFF) | 0x02) : 0;
  // These three layouts take their paper from offset 798, the same word as paperSize2; the public
  // paper size is still kept in paperSize3.
  s.paperSize1 = (layout == 256 || layout == 512 || layout == 32) ? d.W(798) : d.W(kPaperSize);  // 4
  s.orientation = orientation;                                   // 5
  s.customWidth = d.W(262);                                      // 6
  s.customHeight = d.W(264);                                     // 7
  s.media = d.W(228);                                            // 8
  s.pageWord24 = d.W(828);                                       // 9
  s.colourSelector = defaults_word;                              // 10
  // Layout 32 forces a single engine copy and, on the next line, two-sided mode 2, whatever the
  // device mode says; copyCount still carries the requested number.
  s.engineCopies = layout == 32 ? 1 : d.W(240);                  // 11
  s.duplexMode = layout == 32 ? 2 : TwoSidedMode(d.W(kDuplex), orientation);  // 12
  s.layoutMode = layout;                                         // 13
  s.enlargeFactor = d.W(792);                                    // 14
  s.reserved = d.W(796);                                         // 15
  s.nUpChoice = d.W(794);                                        // 16
  s.paperSize2 = d.W(798);                                       // 17
  s.paperSize3 = d.W(kPaperSize);                                // 18
  s.bookletOrder = d.W(834);                                     // 19
  s.pageFrame = d.D(800);                                        // 20
  s.carried1970 = 0;                                             // 21
  // Relies on paperSize1 being set above, which for layout 512 is the word at 798.
  s.thirdPaperSwitch = (layout == 512 && (s.paperSize1 == 3 || s.paperSize1 == 8)) ? 1 : 0;  // 22
  // Only a kDevModeChange carries the context's options over, as it does the largest page size
  // below; any other mode starts them at 0.
  s.options = mode == kDevModeChange ? context.options : 0;      // 23
  // Only the low byte of the media word is compared, so 0x0106 forces mirroring just as 6 does.
  s.mirror = (d.W(228) & 0xFF) == 6 ? 1 : d.D(244);              // 24
  s.carried2028 = 0;                                             // 25
  // Widened through a signed type, so a collate value of -1 becomes 0xFFFFFFFF rather than 0xFFFF.
  s.copyMode = static_cast<uint32_t>(static_cast<int32_t>(d.S(kCollate)));  // 26
  s.copyCount = d.W(kCopies);                                    // 27
  if (UsesCapabilityResolution(layout)) {                        // 28, 29
    s.xRes = gdi.x;
    s.yRes = gdi.y;
  } else {
    s.xRes = d.W(1362);
    s.yRes = d.W(1364);
  }
  // When the word behind pageWord2 is 0, the stored halftoning and intensity are ignored and both
  // become 2.
  if (d.W(230) == 0) {                                           // 30, 31
    s.halftoning = 2;
    s.intensity = 2;
  } else {
    s.halftoning = d.D(236);
    s.intensity = d.W(234);
  }
  s.bookletFit = d.D(1354);                                      // 32
  s.largestPageWidth = mode == kDevModeChange ? context.largestPageWidth : 0;  // 33
  s.largestPageHeight = mode == kDevModeChange ? context.largestPageHeight : 0;  // 34
  s.tileMaskLeft = d.D(830);                                     // 35
  s.tileMaskSetUp = d.D(830);                                    // 36
  s.carried2126 = d.D(1350);                                     // 37
  s.setupFlags = d.D(1346);                                      // 38
  s.carried1976 = d.W(224);                                      // 39
  s.report600Dpi = d.D(1366);                                    // 40
  s.secondPass = 0;                                              // 41
  // The untranslated duplex value, kept beside duplexMode, which depends on the orientation and
  // layout.
  s.duplexValue = d.W(kDuplex);                                  // 42
  *setup = s;
}
