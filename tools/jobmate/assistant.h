#pragma once
// The print assistant: finds its model and printer text, keeps one instance
// per model through the shared instance table, and shows the sheet of the
// model's pages.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comsvc/cs_module.h"
#include "tools/jobmate/assistant_page.h"
#include "tools/jobmate/lib/instance_table.h"
#include "tools/sheet/sheet.h"

inline constexpr const char16_t* kAssistantClass = u"JOBMATE_WndClass";
inline constexpr ui::UINT kRefreshStatusMessage = 0x0400 + 31;  // WM_USER+31, from the status monitor

class AssistantSheet : public sheet::Sheet {
 public:
  AssistantSheet(std::u16string title, std::u16string printer_text, ui::HINSTANCE module,
                 AssistantInstances* instances);
  std::vector<std::unique_ptr<AssistantPage>>& Pages() { return pages_; }
  AssistantPage* Troubleshooting() const;

 protected:
  void OnCreated() override;
  void OnDestroying() override;
  bool OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::LRESULT* result) override;

 private:
  std::u16string printerText_;
  ui::HINSTANCE module_;
  AssistantInstances* instances_;
  std::vector<std::unique_ptr<AssistantPage>> pages_;
};

class Assistant {
 public:
  enum class Outcome { kShown, kForwarded, kFailed };

  Assistant();
  ~Assistant();
  Assistant(const Assistant&) = delete;
  Assistant& operator=(const Assistant&) = delete;

  // Everything up to the shown sheet, from the command line's text.
  Outcome Start(std::u16string_view command_line);
  // The message loop; the program's exit code.
  int Run();

  const std::u16string& PrinterText() const { return printerText_; }
  uint16_t Model() const { return model_; }
  AssistantSheet* Sheet() const { return sheet_.get(); }

 private:
  std::u16string printerText_;
  uint16_t model_ = 254;
  AssistantInstances instances_;
  CSModule respack_ = nullptr;
  std::unique_ptr<AssistantSheet> sheet_;
};

// The sheet's position from "Jobmate" of store type 1 ("xPos", "yPos",
// decimal; 100 when missing or negative).
ui::POINT SavedSheetPosition();
