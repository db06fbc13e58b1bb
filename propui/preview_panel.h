#pragma once
// The preview panel beside the document sheet: a framed column of picture
// areas and text lines that the preview library draws from the settings,
// following the sheet window when it moves or is resized.
#include <cstdint>
#include <string>

#include "platform/prevdraw/prevdraw.h"
#include "platform/ui/types.h"

struct UiColours;

// What the panel asks of its sheet.
class PreviewHost {
 public:
  virtual ~PreviewHost() = default;
  virtual uint32_t GetUIFlags() const = 0;
  virtual ui::HINSTANCE PreviewInstance() const = 0;
  virtual UiColours* PreviewColours() = 0;
  // The value of the layout-mode group.
  virtual uint16_t CurrentLayoutModeId() const = 0;
  // Calls the preview library's entry, when the sheet has it.
  virtual void DrawPreview(ui::HWND panel, uint16_t group, uint16_t kind, PreviewDrawRecord* record) = 0;
  // A string of the sheet's resources (at most `max_chars` characters).
  virtual std::u16string PreviewString(uint16_t id, int max_chars) const = 0;
  // The first of the sheet's page windows that exists; null for none.
  virtual ui::HWND FirstPageWindow() const = 0;
  // The panel is there: the sheet brings its controls up to date.
  virtual void OnPreviewAttached() = 0;
};

// The places of the panel's items 5900 to 5906 for a panel of W x H, the
// page font's text height and external leading and the layout mode.
struct PreviewPlaces {
  int picture;  // S: the side of the square picture areas
  ui::RECT items[7];
  // In mode 394 the first picture, its text and the arrow keep their places.
  bool keeps_top;
};
int PreviewPictureSize(int width, int height, int text_height, int leading);
PreviewPlaces LayoutPreviewPanel(int width, int height, int text_height, int leading, uint16_t mode);

class PreviewPanel {
 public:
  static constexpr char16_t kClassName[] = u"GlimpsePreview";
  static constexpr uint16_t kGroup = 5900, kFirstPicture = 5901, kFirstText = 5902, kArrow = 5903,
                            kSecondPicture = 5904, kSecondText = 5905, kBottom = 5906;
  static constexpr uint32_t kPreviewFlag = 0x2000;
  static constexpr uint16_t kCaption = 3802;

  explicit PreviewPanel(PreviewHost& host) : host_(host) {}
  ~PreviewPanel();
  PreviewPanel(const PreviewPanel&) = delete;
  PreviewPanel& operator=(const PreviewPanel&) = delete;

  // Without the preview flag nothing is made. Otherwise the panel stands at
  // the sheet window's right edge, four tenths as wide, and the sheet
  // window's procedure is hooked to take it along. Answers 1.
  int Attach(ui::HWND sheet_window);
  // Puts the sheet window's procedure back and destroys the panel.
  void Detach();
  // Moves the items for the panel's size and the layout mode.
  void Relayout();

  ui::HWND Window() const { return panel_; }
  ui::HWND SheetWindow() const { return sheet_; }
  ui::WNDPROC PreviousProc() const { return previous_; }
  ui::HWND GroupWindow() const { return group_; }
  ui::HWND FirstPictureWindow() const { return first_; }
  ui::HWND BottomWindow() const { return bottom_; }
  ui::HFONT Font() const { return font_; }

  static ui::LRESULT PreviewPanelProc(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  static ui::LRESULT SheetMoveHook(ui::HWND window, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

 private:
  void Create(ui::HWND panel);
  void Metrics(int* text_height, int* leading) const;
  void FollowSheet();
  ui::LRESULT DrawItem(const ui::DRAWITEMSTRUCT* item);

  PreviewHost& host_;
  ui::HWND panel_ = nullptr, sheet_ = nullptr, group_ = nullptr, first_ = nullptr, bottom_ = nullptr;
  ui::WNDPROC previous_ = nullptr;
  ui::HFONT font_ = nullptr;
};
