#pragma once
// What the user-interface tests share: a fresh root with the tests'
// resource module, a clean script, and a window class that records the
// messages it receives.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/root_fixture.h"
#include "platform/ui/dialog.h"
#include "platform/ui/gdi.h"
#include "platform/ui/test_input.h"
#include "platform/ui/window.h"
#include "platform/win/module.h"

namespace ui_test {

struct Seen {
  ui::HWND hwnd;
  ui::UINT msg;
  ui::WPARAM wparam;
  ui::LPARAM lparam;
  bool foreign = false;  // another process posted or sent it
};

// The messages a "Recorder" window received, oldest first.
std::vector<Seen>& Log();
// Registers the "Recorder" class once; its procedure logs every message
// and answers WM_USER + 2 with wParam + lParam.
void RegisterRecorder();
std::vector<ui::UINT> Messages(ui::UINT min = 0, ui::UINT max = 0xFFFF);
void Pump();  // dispatches whatever is waiting

class UiTest : public testing_support::RootTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The tests' resource module, loaded by name from the root's drivers.
  win::Module* Resources();
  ui::HWND Recorder(ui::DWORD style = 0, ui::HWND parent = nullptr);

 private:
  win::Module* module_ = nullptr;
  std::vector<ui::HWND> windows_;
};

std::filesystem::path SnapshotDir();

}  // namespace ui_test
