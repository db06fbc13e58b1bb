// Page set-up: the steps in their order, the test hook and the job's
// largest page.
#include <algorithm>
#include <utility>

#include "comsvc/cs_module.h"
#include "engine/common/settings_store.h"
#include "gfxdrv/ddipage.h"
#include "gfxdrv/gfxdrv_status.h"
#include "monitor/vp_cap.h"

namespace {

// The colour selector of the print-mode lookup.
constexpr uint16_t kColourSelector = 22;
// The job's preview option.
constexpr uint32_t kPreviewOption = 0x10000;
// The test port's text, at most 13 characters.
constexpr uint32_t kTestPortChars = 14;
// The outside test library's entry.
using TestHookEntry = int32_t (*)(DeviceContext* dc, const char16_t* port, PUBLICPAGEDATA* page);

}  // namespace

int32_t DDIPage::SetUpPage(DeviceContext* dc) {
  if (!dc) return kGfxBadArg;
  PageData.colourSelector = kColourSelector;
  bool blank = false, colour = false;
  ClassifyPage(dc, &blank, &colour);
  RunTestHook(dc);
  ChooseContentClass(dc, blank, colour);
  if (int32_t st = SetUpPrintMode(dc, colour); st < 0) return st;
  int32_t st = SetUpLayers(dc);
  if (st >= 0) st = OpenLayers(dc);
  if (dc->options & kPreviewOption) NoteLargestPaper(dc);
  return st;
}

int32_t DDIPage::RunTestHook(DeviceContext* dc) {
  int32_t st = 0;
  uint16_t wanted = 0;
  {
    DriverSettings common(&st, u"Common");
    if (st != 0 || common.RetrieveOrStoreWord(u"TestAutomation", wanted) != 1) return kGfxOk;
  }
  // Looked up only in the printer-driver directory, as every library.
  CSModule module = nullptr;
  if (CSLoadLibrary(u"cvvtest.dll", &module) < 0 || !module) return kGfxOk;
  DriverSettings automation(&st, u"TestAutomation");
  char16_t port[kTestPortChars] = {};
  void* entry = nullptr;
  if (st == 0 && automation.RetrieveStr(u"TestAutoPort", port, kTestPortChars) == 0 &&
      CSGetProcAddress(module, "TransferAutotestEnvironment", &entry) == 0 && entry)
    reinterpret_cast<TestHookEntry>(entry)(dc, port, &PageData);
  CSFreeLibrary(module);
  return kGfxOk;
}

void DDIPage::NoteLargestPaper(DeviceContext* dc) {
  VPCapabilities* caps = dc->capabilities;
  PAPERFORMAT f{};
  if (!caps || caps->GetPaperFormat(&f, PageData.paperIndex, 2400, 2400, 1, PageData.customWidth,
                                    PageData.customHeight) < 0)
    return;
  uint32_t width = f.width, height = f.height;
  if (f.portraitAngle == 90 || f.portraitAngle == 270) std::swap(width, height);
  // The context keeps the job's largest page at 2154 and 2158.
  dc->largestPageWidth = std::max(dc->largestPageWidth, width);
  dc->largestPageHeight = std::max(dc->largestPageHeight, height);
}
