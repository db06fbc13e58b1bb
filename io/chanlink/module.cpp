// The loadable CHANLINK library: attached as the module loader loads it and
// detached as it frees it, with its entries also under their decorated
// names.
#include "io/chanlink/chanlink_exports.h"
#include "io/chanlink/state.h"
#include "platform/win/module_exports.h"

#define CHANLINK_EXPORT(name, plain) {name, reinterpret_cast<void*>(&plain)}

// Every entry under its stdcall name: 4 bytes for each argument. The
// callback table (MLCRegisterCallback) stands in for the callback address a
// client would pass; it is this library's own addition.
BREVANT_EXPORT_TABLE(CHANLINK_EXPORT("_MLCOpenChannel@40", MLCOpenChannel),
                     CHANLINK_EXPORT("_MLCCloseChannel@4", MLCCloseChannel),
                     CHANLINK_EXPORT("_MLCRead@20", MLCRead), CHANLINK_EXPORT("_MLCRead64@20", MLCRead64),
                     CHANLINK_EXPORT("_MLCWrite@20", MLCWrite),
                     CHANLINK_EXPORT("_MLCPollChannels@4", MLCPollChannels),
                     CHANLINK_EXPORT("_MLCPollChannels2@8", MLCPollChannels2),
                     CHANLINK_EXPORT("_MLCEscapeCommFunction@28", MLCEscapeCommFunction),
                     CHANLINK_EXPORT("_MLCGetSocketInfo@16", MLCGetSocketInfo),
                     CHANLINK_EXPORT("_MLCGetDeviceId@12", MLCGetDeviceId),
                     CHANLINK_EXPORT("_MLCCompareDevID@16", MLCCompareDevID),
                     CHANLINK_EXPORT("_MLCPingVcomm@4", MLCPingVcomm), CHANLINK_EXPORT("_MLCPingMlc@4", MLCPingMlc),
                     CHANLINK_EXPORT("_MLCGetLastLinkError@8", MLCGetLastLinkError),
                     CHANLINK_EXPORT("_MLCResetPollStats@4", MLCResetPollStats),
                     CHANLINK_EXPORT("_MLCRetrievePollStats@16", MLCRetrievePollStats),
                     CHANLINK_EXPORT("_MLCGetPortHandle@4", MLCGetPortHandle),
                     CHANLINK_EXPORT("_MLCReleasePortHandle@4", MLCReleasePortHandle),
                     CHANLINK_EXPORT("_GetHportVal@4", GetHportVal), CHANLINK_EXPORT("_MLCRedirect@8", MLCRedirect),
                     CHANLINK_EXPORT("_RetrieveData@12", RetrieveData), CHANLINK_EXPORT("_WEP@4", WEP),
                     CHANLINK_EXPORT("_MLCSetup@4", MLCSetup), CHANLINK_EXPORT("_MLCCleanup@0", MLCCleanup),
                     CHANLINK_EXPORT("_P1284WndProc@16", P1284WndProc),
                     CHANLINK_EXPORT("_CallBackWndProc@16", CallBackWndProc),
                     CHANLINK_EXPORT("_MLCRegisterCallback@4", MLCRegisterCallback),
                     CHANLINK_EXPORT("_MLCUnregisterCallback@4", MLCUnregisterCallback))

// Process attach (a failure fails the load) and detach.
extern "C" __attribute__((visibility("default"))) int BrevantModuleEntry(void*, int reason) {
  if (reason == kBrevantModuleAttach) return chanlink::Attach() ? 1 : 0;
  chanlink::Detach();
  return 1;
}
