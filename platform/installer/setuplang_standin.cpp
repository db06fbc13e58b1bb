// A stand-in for the setup-language library "<DIVID>TI2.DLL": GetLngCode
// writes the language folder that the runtime root's file
// "installer/language" names (its first line), "ENU" without one.
#include <string>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

extern "C" __attribute__((visibility("default"))) void GetLngCode(char16_t* folder) {
  std::string name = "ENU";
  if (auto text = win::ReadFile(win::RootFolder("installer") / "language")) name = text->substr(0, text->find('\n'));
  const std::u16string wide = win::FromUtf8(name.substr(0, 32));
  for (size_t i = 0; i <= wide.size(); ++i) folder[i] = i < wide.size() ? wide[i] : u'\0';
}
