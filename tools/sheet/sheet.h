#pragma once
// A modeless property sheet over platform/ui: a top-level window of the
// program's own class with a tab per page above the page area. Pages are
// child dialogs made from templates of a resource module; each page is an
// object whose virtual handlers see the page's messages.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/types.h"

namespace sheet {

class Sheet;

class Page {
 public:
  Page(ui::HINSTANCE module, uint16_t template_id, std::u16string caption);
  virtual ~Page();
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  ui::HWND hwnd() const { return hwnd_; }
  const std::u16string& caption() const { return caption_; }
  // The tab's text; set before the sheet is made.
  void SetCaption(std::u16string caption) { caption_ = std::move(caption); }
  Sheet* sheet() const { return sheet_; }

 protected:
  // After the page's window and controls are made.
  virtual void OnInit() {}
  // A control's notice; true when handled.
  virtual bool OnCommand(int id, int code, ui::HWND control);
  virtual bool OnDrawItem(const ui::DRAWITEMSTRUCT& item);
  // The page became the shown one.
  virtual void OnActivate() {}
  // Before the page's window goes.
  virtual void OnDestroy() {}
  // Any other message; true with *result set when handled.
  virtual bool OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::INT_PTR* result);

 private:
  friend class Sheet;
  bool Create(Sheet* owner, ui::HWND parent);
  static ui::INT_PTR Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);

  ui::HINSTANCE module_;
  uint16_t template_;
  std::u16string caption_;
  ui::HWND hwnd_ = nullptr;
  Sheet* sheet_ = nullptr;
};

class Sheet {
 public:
  static constexpr uint32_t kStyle = 0x80000000 | 0x00C00000 | 0x00080000 | 0x00020000;  // popup, caption, menu, minimise

  // Registers the window class the sheet windows are made of; extra bytes
  // for programs that expect them. False when the class cannot be had.
  static bool RegisterSheetClass(ui::HINSTANCE instance, const char16_t* class_name, ui::HICON icon,
                                 int extra_bytes, int background = 15 /* COLOR_BTNFACE */);

  Sheet(std::u16string class_name, std::u16string title);
  virtual ~Sheet();
  Sheet(const Sheet&) = delete;
  Sheet& operator=(const Sheet&) = delete;

  // Pages in tab order; the sheet does not own them.
  void AddPage(Page* page);
  // Makes the window at (x, y), every page and the tabs, and shows it
  // (minimised or normally). False when the window or a page fails.
  bool Create(int x, int y, bool minimised);
  void Destroy();

  ui::HWND hwnd() const { return hwnd_; }
  size_t PageCount() const { return pages_.size(); }
  Page* PageAt(size_t i) const { return pages_[i]; }
  int Active() const { return active_; }
  void Activate(int index);

 protected:
  // After the window and the pages are made.
  virtual void OnCreated() {}
  // Before the window goes.
  virtual void OnDestroying() {}
  // Any message of the sheet window; true with *result set when handled.
  virtual bool OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::LRESULT* result);

 private:
  static ui::LRESULT Proc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  void Layout();

  std::u16string class_, title_;
  std::vector<Page*> pages_;
  ui::HWND hwnd_ = nullptr;
  ui::HWND tabs_ = nullptr;
  int active_ = -1;
};

// The program's message loop: runs until WM_QUIT, giving the sheet's shown
// page its dialog keys. The exit code of WM_QUIT.
int RunMessageLoop(Sheet* sheet);

// Windows are headless: a program whose sheet is open says on standard
// output what it shows and how it ends, "<program>: <what> ...".
void SayShownHeadless(const char* program, const std::string& what);

}  // namespace sheet
