#pragma once
// A picture of a window and its children, drawn afresh and written as a
// PNG file, so that a person can look at any dialog.
#include <filesystem>
#include <span>

#include "platform/ui/types.h"
#include "platform/win/status.h"

namespace ui {

// Repaints the window (its frame, background, contents and children, as
// they would be drawn on screen) on its own thread and writes it to `png`.
UI_API win::Status SnapshotWindow(HWND hwnd, const std::filesystem::path& png);
// Several windows in one picture, each where it stands on the screen (a
// property sheet with the panel beside it); white where none is.
UI_API win::Status SnapshotWindows(std::span<const HWND> windows, const std::filesystem::path& png);
// Pictures of the dialogs a program shows, for a person to look at
// afterwards (an unattended run answers them without being seen): while a
// prefix is set, each dialog is written once as "<prefix>-<n>.png", n
// counting from 1 in the process: a modal dialog when it first waits for
// its user, a modeless one as it closes, with what it showed last. An empty
// prefix turns it off.
UI_API void SnapshotDialogsAs(const std::filesystem::path& prefix);
// Writes a bitmap as a PNG file.
UI_API win::Status SaveBitmapPng(HBITMAP bitmap, const std::filesystem::path& png);

}  // namespace ui
