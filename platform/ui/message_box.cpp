#include "platform/ui/message_box.h"

#include "platform/ui/core.h"
#include "platform/ui/test_input.h"

namespace ui {

namespace detail {
bool NextMessageBoxAnswer(int* answer);
void LogMessageBox(const test::MessageBoxRecord& r);
}  // namespace detail

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  static const int kButtons[6][3] = {{IDOK, 0, 0},          {IDOK, IDCANCEL, 0}, {IDABORT, IDRETRY, IDIGNORE},
                                     {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, 0},    {IDRETRY, IDCANCEL, 0}};
  UINT set = type & MB_TYPEMASK;
  if (set > 5) set = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2 || !kButtons[set][def]) def = 0;
  int answer = kButtons[set][def];
  detail::NextMessageBoxAnswer(&answer);
  test::MessageBoxRecord r;
  r.owner = owner;
  r.text = text && !IS_INTRESOURCE(text) ? text : u"";
  r.caption = caption && !IS_INTRESOURCE(caption) ? caption : u"Error";
  r.type = type;
  r.answer = answer;
  detail::LogMessageBox(r);
  return answer;
}

}  // namespace ui
