/*
 * Runs the launcher from the system checks to the start of the install engine, passing one state
 * record through every step. The message row is chosen before the checks, because their error
 * messages already need it.
 */
#include "setup/setup_run.h"

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/win/system_info.h"
#include "platform/win/text.h"
#include "setup/install_engine.h"
#include "setup/messages.h"
#include "setup/preparing_window.h"
#include "setup/setup_config.h"
#include "setup/system_checks.h"

namespace setup {

namespace {

void Message(const SetupState& s, MessageText text) {
  ui::MessageBoxW(nullptr, win::FromUtf8(MessageTextOf(s.messageRow, text)).c_str(),
                  win::FromUtf8(MessageTextOf(s.messageRow, kMsgErrorCaption)).c_str(), ui::MB_ICONWARNING);
}

bool CopyBothLists(SetupState& s) {
  // The order matters: language entries look for the setup-language library in the target folder,
  // so the common files must be copied first. The first failing step skips the rest.
  return CollectFileList(s, kCommonSection, &s.commonFiles) && CopyFileList(s, s.commonFiles) &&
         CollectFileList(s, kLanguageSection, &s.languageFiles) && CopyFileList(s, s.languageFiles);
}

}  // namespace

int RunSetup(const std::filesystem::path& setup_folder) {
  SetupState s;
  // Appending an empty name gives the path its trailing separator.
  s.setupFolder = setup_folder / "";
  s.languageCode = LanguageCode(win::GetSystemDefaultLangID());
  s.messageRow = MessageRowIndex(s.languageCode);
  if (!IsSupportedWindows()) {
    Message(s, kMsgWrongSystem);
    return 1;
  }
  if (!IsUserAdministrator()) {
    Message(s, kMsgNotAdministrator);
    return 0;
  }
  ShowPreparingWindow(s);
  int code = 0;
  if (ReadSetupConfig(s) && CopyBothLists(s)) {
    // Set before the engine starts, so the exit code reports the copying alone.
    code = 1;
    StartInstallEngine(s);
  }
  DestroySetupWindows(s);
  return code;
}

}  // namespace setup
