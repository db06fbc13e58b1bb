#pragma once
// The job-setup record that the engine's DCCreate takes, filled from the
// job's device mode.
#include <cstdint>

#include "engine/common/devmode.h"
#include "engine/dev_cont.h"
#include "monitor/vp_cap_records.h"

// Modes of CreateJobContext, passed to DCCreate with its capability flag.
enum : uint32_t { kNewJob = 0x01, kDevModeChange = 0x10 };

// With the switch at private offset 248 set to 1, the paper codes 1, 8 and
// 9 become 274, 287 and 275.
void RemapPaperCodes(DRIVERDEVMODE& dm);

// Layout modes whose drawing resolution comes from the capability file;
// the others take the device mode's own (offsets 1362 and 1364).
bool UsesCapabilityResolution(uint16_t layout_mode);

// Fills every field in the record's order. `context` gives what a
// device-mode change keeps (options, preview sheet size); `defaults_word`
// is the capability defaults' first word; `gdi` the capability file's
// drawing resolution for the device mode's media and quality (used only
// where UsesCapabilityResolution says so).
void FillJobSetup(const DRIVERDEVMODE& dm, uint32_t mode, const DeviceContext& context, uint16_t defaults_word,
                  const Res_2d& gdi, DCSETUP* setup);
