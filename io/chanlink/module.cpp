// The loadable CHANLINK library: attached as the module loader loads it and
// detached as it frees it, with its entries also under their decorated
// names.
#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/state.h"
#include "platform/win/module_exports.h"

#define CHANLINK_EXPORT(name, plain) {name, reinterpret_cast<void*>(&plain)}

BREVANT_EXPORT_TABLE(CHANLINK_EXPORT("_MLCOpenChannel@40", MLCOpenChannel),
                     CHANLINK_EXPORT("_MLCCloseChannel@4", MLCCloseChannel),
                     CHANLINK_EXPORT("_MLCPollChannels@4", MLCPollChannels),
                     CHANLINK_EXPORT("_MLCPollChannels2@8", MLCPollChannels2),
                     CHANLINK_EXPORT("_MLCRegisterCallback@4", MLCRegisterCallback),
                     CHANLINK_EXPORT("_MLCUnregisterCallback@4", MLCUnregisterCallback),
                     CHANLINK_EXPORT("_MLCSetup@4", MLCSetup), CHANLINK_EXPORT("_MLCCleanup@0", MLCCleanup),
                     CHANLINK_EXPORT("_LaunchHiddenExe@0", LaunchHiddenExe),
                     CHANLINK_EXPORT("_KillHiddenExe@0", KillHiddenExe),
                     CHANLINK_EXPORT("_P1284WndProc@16", P1284WndProc))

// Process attach (a failure fails the load) and detach.
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void*, int reason) {
  if (reason == kBrevantModuleAttach) return chanlink::Attach() ? 1 : 0;
  chanlink::Detach();
  return 1;
}
