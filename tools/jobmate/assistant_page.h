#pragma once
// One page of the print assistant: a picture, two texts, up to eight topics
// that run DLGSVC links and, on the troubleshooting page, the printer
// choice and the topics' status indicators.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "tools/jobmate/lib/assistant_pages.h"
#include "tools/sheet/image_button.h"
#include "tools/sheet/sheet.h"

class AssistantPage : public sheet::Page {
 public:
  static constexpr int kList = 3027;
  static constexpr int kFirstLabel = 3120, kFirstImage = 3130, kLastTopicButton = 3137, kFirstIndicator = 3141;
  static constexpr int kLabelledTopics = 7;

  AssistantPage(ui::HINSTANCE module, const PrinterDataPage& record, const PageKind& kind,
                const std::u16string& printer_text);
  ~AssistantPage() override;

  uint16_t PageId() const { return kind_.page; }
  bool Troubleshooting() const { return kind_.page == kTroubleshootingPage; }
  const std::array<bool, kTopicsPerPage>& IndicatorsLit() const { return lit_; }
  const std::u16string& SelectedPrinter() const { return printer_; }
  const std::u16string& SelectedPort() const { return port_; }

  // Lists the printers of the model with each of their ports, preselects
  // one and shows the list when it has two entries or more.
  void FillPrinterList();
  // Reads the chosen printer's state again and lights the indicators.
  void Refresh();
  // Runs topic i (0..7) as a click on it does.
  void RunTopic(size_t i);

 protected:
  void OnInit() override;
  bool OnCommand(int id, int code, ui::HWND control) override;
  bool OnDrawItem(const ui::DRAWITEMSTRUCT& item) override;
  void OnDestroy() override;
  bool OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::INT_PTR* result) override;

 private:
  std::u16string String(uint16_t id) const;
  void TakeListChoice();
  void DrawLabel(const ui::DRAWITEMSTRUCT& item) const;
  void DrawIndicator(const ui::DRAWITEMSTRUCT& item, bool lit) const;
  void HoverIndicator(int control);
  // Whether the control is a topic's label or image button.
  bool TopicControl(ui::HWND control) const;

  ui::HINSTANCE module_;
  PrinterDataPage record_;
  PageKind kind_;
  std::u16string printerText_;
  std::u16string printer_;
  std::u16string port_ = u"LPT1";
  std::array<bool, kTopicsPerPage> lit_{};
  bool directPort_ = false;
  ui::HFONT font_ = nullptr;
  ui::HBITMAP indicator_ = nullptr;
  ui::HBRUSH background_ = nullptr;  // the assistant's light grey
  std::unique_ptr<sheet::ImageButton> picture_, logo_;
  std::vector<std::unique_ptr<sheet::ImageButton>> topicButtons_;
};
