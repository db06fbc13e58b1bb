/*
 * Declares a C interface in which a caller reaches a port in two ways. The handle calls work on
 * what VCOMM_OpenCommW or VCOMM_OpenCommA returned, up to VCOMM_CloseComm. The others take the
 * port's name on each call and need no handle from the caller. Names come in pairs, W for char16_t
 * text and A for char text, with otherwise equal parameters.
 */
#pragma once
// PORTLINK's exports: ports opened by name, read and written, asked by
// driver requests. 1 (or a handle) for success, 0 for failure with the
// reason in the thread's last error. Handles are the parallel-port
// stand-in's 32-bit values.
#include <cstdint>

// Keeps these symbols visible to the dynamic linker even when the library is built with hidden
// visibility as its default.
#define PORTLINK_API __attribute__((visibility("default")))

extern "C" {

PORTLINK_API uint32_t VCOMM_OpenCommW(const char16_t* port, int32_t bidirectional);
PORTLINK_API uint32_t VCOMM_OpenCommA(const char* port, int32_t bidirectional);
PORTLINK_API int32_t VCOMM_CloseComm(uint32_t handle);
PORTLINK_API int32_t VCOMM_ReadComm(uint32_t handle, void* buffer, uint32_t count, uint32_t* read);
PORTLINK_API int32_t VCOMM_WriteComm(uint32_t handle, const void* data, uint32_t count, uint32_t* written);
PORTLINK_API uint32_t VCOMM_GetLastError(uint32_t handle);
PORTLINK_API int32_t VCOMM_ClearCommError(uint32_t handle, void* ignored, uint32_t* errors);
PORTLINK_API int32_t VCOMM_GetPortTypeW(const char16_t* port);
PORTLINK_API int32_t VCOMM_GetPortTypeA(const char* port);
PORTLINK_API int32_t VCOMM_ReadCommandCommW(const char16_t* port, void* buffer, uint32_t count, uint32_t* read);
// Has no Comm in its name, unlike its W partner. With C linkage the name is the symbol itself, so
// changing it breaks callers that look it up.
PORTLINK_API int32_t VCOMM_ReadCommandA(const char* port, void* buffer, uint32_t count, uint32_t* read);
PORTLINK_API int32_t VCOMM_WriteCommandCommW(const char16_t* port, const void* data, uint32_t count,
                                             uint32_t* written);
PORTLINK_API int32_t VCOMM_WriteCommandCommA(const char* port, const void* data, uint32_t count, uint32_t* written);
PORTLINK_API int32_t VCOMM_GetDeviceIdW(const char16_t* port, void* buffer, uint32_t length, uint32_t* returned);
PORTLINK_API int32_t VCOMM_GetDeviceIdA(const char* port, void* buffer, uint32_t length, uint32_t* returned);
PORTLINK_API int32_t VCOMM_GetPrinterDataW(const char16_t* port, uint32_t code, const void* in, uint32_t in_size,
                                           void* out, uint32_t out_size, uint32_t* returned);
PORTLINK_API int32_t VCOMM_GetPrinterDataA(const char* port, uint32_t code, const void* in, uint32_t in_size,
                                           void* out, uint32_t out_size, uint32_t* returned);
// The signature carries no buffer sizes, so the caller and the function code must agree on them
// beforehand.
PORTLINK_API int32_t VCOMM_EscapeCommFunction(uint32_t handle, uint32_t function, void* input, void* output);
// Takes an open handle where VCOMM_GetPrinterDataW takes a port name; the remaining parameters are
// the same.
PORTLINK_API int32_t VCOMM_GetPrinterDataFromPortW(uint32_t handle, uint32_t code, const void* in, uint32_t in_size,
                                                   void* out, uint32_t out_size, uint32_t* returned);
PORTLINK_API int32_t VCOMM_GetPrinterDataFromPortA(uint32_t handle, uint32_t code, const void* in, uint32_t in_size,
                                                   void* out, uint32_t out_size, uint32_t* returned);
PORTLINK_API int32_t VCOMM_InitializeRegistryValues(const char16_t* key_path);

}  // extern "C"
