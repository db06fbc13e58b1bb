#pragma once
// The start of a job's document, at the first band of its first page: the
// user's settings, the job summary or a print-mode notice, the choice
// between printing page by page and saving the whole job first, the spool
// file or the document, and the up-scaling of images.
#include <cstdint>

class SettingsStore;
class VPCapabilities;
struct DeviceContext;

// Option bits beyond those of the summary (gfxdrv/job_summary.h).
inline constexpr uint32_t kOptionNoDryTime = 0x40000;
inline constexpr uint32_t kOptionNBidi = 0x80000;
inline constexpr uint32_t kOptionFastDryTime = 0x100000;
// The context's line-thickening word when "ThickenLine" is on.
inline constexpr uint32_t kThickenLines = 0x10000;

// 0, or a negative status that is also the context's last error (-6: the
// user cancelled the summary or the notice).
int32_t StartJobDocument(DeviceContext* dc);

// The options word from "Common": the auto-continue time, preview and
// summary (only for printers whose user-interface flags have 0x400 or
// 0x800), and the three drying and two-way bits.
uint32_t ReadJobOptions(SettingsStore& common, VPCapabilities* caps);
uint32_t ReadThickenLine(SettingsStore& common);

// The seconds that "PrtContinue" puts in the options word (a minute) for
// the jobs of this process from now on; 0 gives the minute back. A
// demonstration, which a person does not answer, sets a short one.
extern "C" __attribute__((visibility("default"))) void GfxSetContinueSeconds(uint16_t seconds);

// 1 when the spooler says the job came from another computer, else 0.
int32_t IsRemoteJob(const char16_t* printer, const char16_t* port, const char16_t* document, uint32_t job_id);

// The notice of what the job's layout asks of the user ("Options" = 4
// only): 0, or -6 when the user cancelled it (failure mark 2).
int32_t ShowLayoutNotice(DeviceContext* dc);
