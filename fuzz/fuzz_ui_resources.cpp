// Dialog and menu templates and stored bitmaps come from resource modules
// that may be another maker's: none of them may crash their reader.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ui/gdi.h"
#include "platform/ui/resources.h"
#include "platform/win/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  win::DialogTemplate t;
  win::DecodeDialogTemplate(bytes, &t);
  win::MenuTemplate m;
  win::DecodeMenuTemplate(bytes, &m);
  if (ui::HBITMAP b = ui::BitmapFromPackedDib(bytes)) ui::DeleteObject(b);
  if (ui::HICON i = ui::IconFromPackedDib(bytes)) ui::DestroyIcon(i);
  return 0;
}
