#pragma once
// The control task's command line: "WATCHTSK.EXE res,model,port,printer,
// window,code,flag".
#include <cstdint>
#include <string>
#include <string_view>

struct TaskFields {
  std::u16string resource;  // 0: the printer-resource name, text of every step
  std::u16string model;     // 1: read, not used
  std::u16string port;      // 2
  std::u16string printer;   // 3
  uint32_t window = 0;      // 4: owner of the error dialogs, receiver of the reports
  uint16_t code = 0;        // 5: value of the main control step
  uint32_t flag = 0;        // 6: non-zero runs the preparatory steps
  // Fields 4 and 5 were decimal numbers; without them every step fails.
  bool numbers = false;
};

// The argument is the text after the first blank that follows the program's
// name (found without regard to case); at most 1,288 bytes of it are kept,
// its first 256 characters are cut into at most seven fields at commas.
TaskFields ParseTaskFields(std::u16string_view command_line);
