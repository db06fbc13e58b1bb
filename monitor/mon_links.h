#pragma once
// The plain C forms of the link services, for callers with 8-bit names or
// without the Monitor class, and the web link.
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/dlgsvc_api.h"
#include "platform/ui/types.h"

extern "C" {
DLGSVC_API int32_t MonDoLink(ui::HWND window, uint16_t code, const char16_t* name, const char16_t* port);
DLGSVC_API int32_t MonDoContextLink(ui::HWND window, uint16_t control, uint16_t topic, uint32_t command,
                                    const char16_t* printer, const char16_t* port);
// 1 when the link, video or idea video was handled (0 or more), else 0.
DLGSVC_API int32_t MonDoHelpLink(uint16_t code, const char* model);
DLGSVC_API int32_t MonDoVideoLink(uint16_t code, const char* model);
DLGSVC_API int32_t MonDoIdeaLink(uint16_t code, const char* model);
// 1 when the common services report operating system 2, 3, or either.
DLGSVC_API int32_t MonHelp95();
DLGSVC_API int32_t MonHelpNT();
DLGSVC_API int32_t MonHelpWin32();
// Opens a web address in the user's browser: 1 when a browser took it.
DLGSVC_API int32_t MonOpenURL(const char* address);
}

namespace mon {

// The printer name a program link uses for a name that may be a '|' list;
// the user chooses in the printer-choice dialog when several are installed.
DLGSVC_API std::u16string ResolveLinkPrinter(const std::u16string& name);

}  // namespace mon
