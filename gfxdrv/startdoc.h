#pragma once
// The job context from the StartDoc packet: the engine's context filled by
// DCCreate from the job's device mode, the virtual printer of the printer's
// model and port, the job's drawing state and its first page; a StartDoc of
// a running job (the application changed the device mode) rebuilds the
// context in place and starts a new page.
#include <cstdint>

#include "engine/common/devmode.h"

class PerPrinter;
class VPCapabilities;
struct DeviceContext;

// Plays the StartDoc packet at the job group's read position: 1, or 0 after
// the failure was reported and the job marked failed.
int32_t PlayStartDocPacket(DeviceContext* dc);

// Builds the context for a new job (kNewJob) or rebuilds it for a device-mode
// change (kDevModeChange): 0, -15 when every port of the printer already
// serves a job of its model in this process, or the failing step's status.
int32_t CreateJobContext(DeviceContext* dc, DRIVERDEVMODE dm, uint32_t mode, PerPrinter& printer);

// Page counter 0, no saved pages, no failure or last error, the job's
// cancel state cleared (front end by printer name, back end by model) and
// the page palette restarted. 0.
int32_t ResetJobState(DeviceContext* dc);

// The first word of the printer's capability defaults (the pen set of a new
// job): 0 with it, or the capability object's status.
int32_t GetCapabilityDefaults(VPCapabilities* caps, uint16_t* word);
