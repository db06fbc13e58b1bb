#pragma once
#include <cstdint>

#include "engine/prncore_api.h"

class BITMAP_OBJ;
class PrinterCaps;
class VPCapabilities;
class VirtualPrinter;
struct DeviceContext;
struct PUBLICPAGEDATA;
struct TEXTLISTELM;

// The C routines of a virtual printer: the first argument is the printer,
// the rest as its operation of the same name (virtual_printer.h). A null
// printer answers -4 (0 where the operation answers a count or a size).

// Jobs and pages.
extern "C" PRNCORE_API int32_t VPOpenJob(VirtualPrinter* vp, DeviceContext* context, uint32_t* handle);
extern "C" PRNCORE_API int32_t VPCloseJob(VirtualPrinter* vp, DeviceContext* context, uint32_t handle);
extern "C" PRNCORE_API int32_t VPAbortJob(VirtualPrinter* vp, DeviceContext* context, int32_t cancel_state,
                                          uint32_t mode);
extern "C" PRNCORE_API int32_t VPStartPage(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page,
                                           uint16_t page_number, int32_t last_copy, uint32_t page_value,
                                           uint16_t x_res, uint16_t y_res);
extern "C" PRNCORE_API int32_t VPTopOfPage(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page);
extern "C" PRNCORE_API int32_t VPSetGraphicsMode(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page,
                                                 BITMAP_OBJ* colour, uint16_t colour_x_res, uint16_t colour_y_res,
                                                 BITMAP_OBJ* black, uint16_t black_x_res, uint16_t black_y_res);
// Each band's origin is its left and its first row.
extern "C" PRNCORE_API int32_t VPReceiveBitmaps(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page,
                                                uint16_t colour_left, uint16_t colour_top, BITMAP_OBJ* colour,
                                                uint16_t colour_x_res, uint16_t colour_y_res, void* colour_extra,
                                                uint16_t black_left, uint16_t black_top, BITMAP_OBJ* black,
                                                uint16_t black_x_res, uint16_t black_y_res, uint16_t* next_row,
                                                uint16_t* next_row2);
extern "C" PRNCORE_API int32_t VPReceiveBlankBand(VirtualPrinter* vp, DeviceContext* context, uint16_t height);
extern "C" PRNCORE_API int32_t VPReceiveRaster(VirtualPrinter* vp, DeviceContext* context, uint32_t position,
                                               uint32_t ignored, const uint8_t* pair, const uint8_t* single1,
                                               const uint8_t* single2, const uint8_t* single3, uint32_t pair_bits,
                                               uint32_t row_count, uint32_t single_bits, uint32_t explicit_rows);
extern "C" PRNCORE_API int32_t VPReceiveText(VirtualPrinter* vp, DeviceContext* context, const TEXTLISTELM* element,
                                             int32_t flag);
extern "C" PRNCORE_API int32_t VPReceiveRaw(VirtualPrinter* vp, DeviceContext* context, const uint8_t* bytes,
                                            uint32_t count);
extern "C" PRNCORE_API int32_t VPEndPage(VirtualPrinter* vp, DeviceContext* context, int32_t* kept, int32_t* kept2);
extern "C" PRNCORE_API int32_t VPPageScanComplete(VirtualPrinter* vp, DeviceContext* context, PUBLICPAGEDATA* page);
// Both answer 0.
extern "C" PRNCORE_API int32_t VPPrintSavedPage(VirtualPrinter* vp, DeviceContext* context);
extern "C" PRNCORE_API int32_t VPDeleteSavedPage(VirtualPrinter* vp, DeviceContext* context);

// Printer control and status.
extern "C" PRNCORE_API int32_t VPSendBlockCommand(VirtualPrinter* vp, DeviceContext* context, uint32_t code,
                                                  uint32_t value);
extern "C" PRNCORE_API int32_t VPGetBlockMessage(VirtualPrinter* vp, char* text);
extern "C" PRNCORE_API int32_t VPSetBlockMessage(VirtualPrinter* vp, const char* text);
extern "C" PRNCORE_API int32_t VPSetEncapsulatorOptions(VirtualPrinter* vp, uint32_t value);
extern "C" PRNCORE_API int32_t VPPickAndKick(VirtualPrinter* vp, DeviceContext* context);
extern "C" PRNCORE_API int32_t VPUseIO(VirtualPrinter* vp);
extern "C" PRNCORE_API int32_t VPFreeIO(VirtualPrinter* vp);
extern "C" PRNCORE_API uint16_t VPGetIOUseCount(VirtualPrinter* vp);
extern "C" PRNCORE_API int32_t VPFwVersion(VirtualPrinter* vp, char* text);
extern "C" PRNCORE_API uint32_t VPBufferSize(VirtualPrinter* vp, uint32_t* out);
extern "C" PRNCORE_API int32_t VPSendData(VirtualPrinter* vp, const uint8_t* bytes, uint32_t count);
extern "C" PRNCORE_API int32_t VPEchoData(VirtualPrinter* vp, const uint8_t* bytes, uint32_t count);
// The job information text kept with the printer's encapsulator; 0.
extern "C" PRNCORE_API int32_t VPSetJobInfo(VirtualPrinter* vp, const char* text);
extern "C" PRNCORE_API int32_t VPClearJobInfo(VirtualPrinter* vp);

// GetPrinterPathAttributes, GetPortOfPrinter and GenerateJobID under the
// names the status monitor binds.
extern "C" PRNCORE_API int32_t VPGetPrinterPathAttributes(const char16_t* printer, const char16_t* port,
                                                          uint32_t* reserved, uint32_t* network, uint32_t* file);
extern "C" PRNCORE_API int32_t VPGetPortGivenPrinter(const char16_t* printer, char16_t* buffer, uint32_t size);
extern "C" PRNCORE_API int32_t VPGenerateJobID(char* out, const char16_t* data, uint32_t length,
                                               const char16_t* document, const void* reserved);

// The kind of path a printer's status travels on the port, for the status
// monitor: from the port's path attributes (network, file or local, and
// whether two-way communication is enabled) and the printer's
// DataCommPathData. 0 with the code; the capabilities' status when the
// printer or model name cannot be read (code untouched); the status with
// code 0 when the path data or attributes cannot be had.
extern "C" PRNCORE_API int32_t VPGetPathIO(const char16_t* port, VPCapabilities* caps, uint16_t* code);
// The same from the engine's view of the capabilities.
PRNCORE_API int32_t GetPathIOCode(const char16_t* port, PrinterCaps* caps, uint16_t* code);

// Stores the pen-alignment value as "AlignPens" in the printer's settings and
// in the alignment mark of the device ID that the status monitor published in
// "WATCHER.INI" (the 'A' after the fifth comma behind "VSTATUS"). 0.
extern "C" PRNCORE_API int32_t VPUpdateCISAlignPens(const char16_t* printer, const char16_t* port, uint16_t value);

// Kept for their callers; they do nothing and answer 0.
extern "C" PRNCORE_API int32_t VPDevInstall(VirtualPrinter* vp, const char16_t* a, const char16_t* b,
                                            const char16_t* c);
extern "C" PRNCORE_API int32_t VPSendBGMessage(const char16_t* model, const char16_t* port, uint32_t message);
extern "C" PRNCORE_API void VPFixOutputPort(DeviceContext* context);
