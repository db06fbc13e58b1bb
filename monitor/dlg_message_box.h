#pragma once
#include <cstdint>

#ifndef DLGSVC_API
#define DLGSVC_API __attribute__((visibility("default")))
#endif

// DLGSVC's message boxes without an owner window go through this one call,
// so that the box can be shown by whatever the process uses for its windows
// (and answered by a script in tests). Types and answers are the platform's
// message-box values (MB_OK 0, IDOK 1).
constexpr uint32_t kMbOk = 0x0;
constexpr uint32_t kMbSystemModal = 0x1000;
constexpr int32_t kIdOk = 1;

using DlgMessageBoxHandler = int32_t (*)(const char16_t* text, const char16_t* caption, uint32_t type);

// Shows the box and answers the button that closed it.
DLGSVC_API int32_t DlgMessageBox(const char16_t* text, const char16_t* caption, uint32_t type);
// Routes the boxes to a handler (null: the built-in one, which writes the
// box to standard error and answers OK); answers the previous handler.
DLGSVC_API DlgMessageBoxHandler DlgSetMessageBoxHandler(DlgMessageBoxHandler handler);
