// Enumerating and registering the faces of the text engine.
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/ui/gdi_internal.h"
#include "platform/win/text.h"

namespace ui {

using namespace detail;

BOOL RegisterFontFile(LPCWSTR face, const char* path) {
  // Both pointers are converted to string objects in the call below, which requires them to be
  // non-null.
  if (!face || !path) return FALSE;
  std::lock_guard<std::recursive_mutex> g(GdiLock());
  return RegisterFace(face, path) ? TRUE : FALSE;
}

int EnumFontsW(HDC dc, LPCWSTR face, FONTENUMPROCW proc, LPARAM data) {
  std::vector<FaceEntry> faces;
  {
    // The list is copied under the lock and walked without it, so faces registered by the
    // procedure do not join this enumeration.
    std::lock_guard<std::recursive_mutex> g(GdiLock());
    if (!DcOf(dc) || !proc) return 0;
    faces = AvailableFaces();
  }
  int answer = 1;
  for (const FaceEntry& entry : faces) {
    if (face && win::Fold(face) != win::Fold(entry.name)) continue;
    LOGFONTW lf;
    // A negative height asks for an em of 12 pixels; the procedure later sees the resulting cell
    // height instead.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    // The unfolded name is looked up again by ResolveFont, so a registered face resolves to its
    // own file and a DejaVu name goes through the name matching.
    std::copy_n(entry.name.data(), std::min<size_t>(entry.name.size(), 31), lf.lfFaceName);
    TEXTMETRICW tm;
    {
      std::lock_guard<std::recursive_mutex> g(GdiLock());
      const ResolvedFont& f = *ResolveFont(lf);
      lf.lfHeight = f.height;
      lf.lfPitchAndFamily = static_cast<BYTE>((f.fixed_pitch ? FIXED_PITCH : VARIABLE_PITCH) |
                                              (f.fixed_pitch ? FF_MODERN : f.serif ? FF_ROMAN : FF_SWISS));
      tm.tmHeight = f.height;
      tm.tmAscent = f.ascent;
      tm.tmDescent = f.descent;
      tm.tmInternalLeading = f.internal_leading;
      tm.tmAveCharWidth = f.ave_width;
      tm.tmMaxCharWidth = f.max_width;
      tm.tmWeight = f.weight;
      tm.tmPitchAndFamily = lf.lfPitchAndFamily;
    }
    // The procedure runs outside the lock: it may draw.
    answer = proc(&lf, &tm, entry.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
    // Zero ends the walk and is also what the caller receives.
    if (answer == 0) break;
  }
  return answer;
}

}  // namespace ui
