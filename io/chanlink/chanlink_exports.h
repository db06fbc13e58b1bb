#pragma once
// CHANLINK's exports: MLC channels to the sockets of the printer on LPT1..
// LPT3, shared by every process that loads the library. Results are the
// library's status codes (1 success, negative errors).
#include <cstdint>

#include "platform/ui/types.h"

#define CHANLINK_API __attribute__((visibility("default")))

extern "C" {

// A client callback: (port index, event, user value, message length or 0).
typedef void (*MlcCallbackFn)(uint32_t port, uint32_t event, uint32_t user_value, uint32_t length);

// `callback` is an id from MLCRegisterCallback, resolved only in the process
// that registered it; windows are the UI stand-in's 32-bit ids.
CHANLINK_API int32_t MLCOpenChannel(uint32_t port, uint32_t psid, uint32_t type, uint32_t* buffer_size,
                                    uint16_t* handle, uint32_t notify_wnd, uint16_t notify_msg, uint32_t user_value,
                                    uint32_t callback, uint8_t* status_level);
CHANLINK_API int32_t MLCCloseChannel(uint16_t handle);
CHANLINK_API int32_t MLCPollChannels(uint16_t auto_ping);
CHANLINK_API int32_t MLCPollChannels2(uint16_t auto_ping, uint32_t poll_type);
CHANLINK_API uint32_t MLCRegisterCallback(MlcCallbackFn fn);
CHANLINK_API int32_t MLCUnregisterCallback(uint32_t id);

CHANLINK_API int32_t MLCRead(uint16_t handle, void* buffer, uint32_t length, uint16_t flags, uint32_t timeout_ms);
CHANLINK_API int32_t MLCRead64(uint16_t handle, void* buffer, uint32_t length, uint16_t flags, uint32_t timeout_ms);
CHANLINK_API int32_t MLCWrite(uint16_t handle, const void* buffer, uint32_t length, uint16_t block,
                              uint32_t timeout_ms);
CHANLINK_API int32_t MLCEscapeCommFunction(uint16_t handle, uint32_t function, void* input, uint32_t unused1,
                                           void* output, uint32_t unused2, uint32_t unused3);
CHANLINK_API int32_t MLCGetSocketInfo(uint32_t port, uint32_t psid, void* output, uint32_t length);
CHANLINK_API int32_t MLCGetDeviceId(uint32_t port, char* buffer, uint32_t length);
CHANLINK_API int32_t MLCCompareDevID(uint32_t port, const char* key1, const char* key2, const char* value);
CHANLINK_API int32_t MLCPingVcomm(uint16_t handle);
CHANLINK_API int32_t MLCPingMlc(uint16_t handle);
CHANLINK_API int32_t MLCGetLastLinkError(uint32_t port, uint16_t handle);
CHANLINK_API int32_t MLCResetPollStats(uint32_t port);
CHANLINK_API int32_t MLCRetrievePollStats(uint32_t port, uint32_t* type0, uint32_t* type1, uint32_t* type2);
CHANLINK_API uint32_t MLCGetPortHandle(uint32_t port);
CHANLINK_API int32_t MLCReleasePortHandle(uint32_t handle);
CHANLINK_API uint32_t GetHportVal(uint32_t port);
CHANLINK_API void MLCRedirect(uint32_t port, uint32_t mode);
CHANLINK_API int32_t RetrieveData(uint32_t port, void* buffer, uint32_t* length);
CHANLINK_API int32_t WEP(uint32_t unused);
CHANLINK_API ui::LRESULT CallBackWndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

CHANLINK_API int32_t MLCSetup(uint32_t window);
CHANLINK_API void MLCCleanup();
CHANLINK_API int32_t LaunchHiddenExe();
CHANLINK_API int32_t KillHiddenExe();
CHANLINK_API ui::LRESULT P1284WndProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

}  // extern "C"
