#pragma once
// The seven information dialogs that InfoDlgProc::CreateDlgProc makes.
#include <memory>
#include <string>

#include "monitor/info_animation.h"
#include "monitor/info_dlg.h"

// A message (template 6000): the caption as window title, the text in 6001.
class DLGSVC_API SimpleDlgProc : public InfoDlgProc {
 public:
  SimpleDlgProc(MonitorClient client, DialogCode code, ui::HWND owner);
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  virtual void SetCaption(const char16_t* text);
  virtual void SetMessage(const char16_t* text);
  virtual void SetButtonStrIDs(const uint16_t* ids);

 private:
  const uint16_t* buttons_ = nullptr;
  std::u16string caption_, message_;  // shown again when the dialog opens later
};

// A job notice (template 6005): how many jobs finished, when the last was
// sent and finished, and whether to keep telling ("JobDone").
class DLGSVC_API JobNotifyDlgProc : public InfoDlgProc {
 public:
  JobNotifyDlgProc(MonitorClient client, DialogCode code, ui::HWND owner);
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void CloseDialog(int result, ui::BOOL valid) override;
  virtual void SetJobCount(int16_t count);
  virtual void IncrementJobCount();
  virtual void SetCaption(const char16_t* text);
  virtual void SetTime(const char16_t* first, const char16_t* second);
  virtual void SetButtonStrIDs(const uint16_t* ids);
  virtual void UpdateMsgText();
  int16_t job_count() const { return count_; }

 private:
  const uint16_t* buttons_ = nullptr;
  int16_t count_ = 0;
  std::u16string caption_, first_, second_;
};

// The printer choice (template 6011): the names of a list in list box 6012;
// the entry chosen is remembered as "WinHelpPrinterModel".
class DLGSVC_API SelectPrinterDlgProc : public InfoDlgProc {
 public:
  SelectPrinterDlgProc(MonitorClient client, DialogCode code, ui::HWND owner);
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void CloseDialog(int result, ui::BOOL valid) override;
  virtual void SetPrinterList(const CISStringList* list);
  // The chosen entry, 1-based; 0 for none.
  virtual int GetSelectedIndex();

 private:
  uint8_t chosen_ = 0;
  const CISStringList* list_ = nullptr;
  ui::HWND list_box_ = nullptr;
};

// The manual two-sided printing guide (templates 153 and 154), animated.
class DLGSVC_API DuplexDlgProc : public InfoDlgProc {
 public:
  DuplexDlgProc(MonitorClient client, DialogCode code, ui::HWND owner);
  ~DuplexDlgProc() override;
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code) override;
  void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item) override;
  void OnTimer(ui::HWND hwnd, ui::UINT id) override;
  void OnSysColorChange(ui::HWND hwnd) override;
  virtual void LoadDuplexBitmaps(ui::HDC dc);
  const mon::Animation& animation() const { return animation_; }

 private:
  mon::Animation animation_;
};

// The billboard page picker (template 3999): an n x n grid of pages that
// the user marks to print.
// A cell of a poster's page grid as the pickers draw it: white in a black
// border, solid when the page is printed and then light grey inside with
// its number, dotted when it is not.
DLGSVC_API void DrawPosterCell(ui::HWND cell, ui::BOOL printed, int number);

class DLGSVC_API BillboardDlgProc : public InfoDlgProc {
 public:
  BillboardDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, const char16_t* caption);
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code) override;
  void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item) override;
  // Grid size 1-5 (others are brought into that range) and the paper's
  // width and height, whose proportions the pages keep.
  virtual void Init(int16_t grid, uint16_t paper_width, uint16_t paper_height);
  virtual void DrawPicturePage(ui::HWND control, ui::BOOL printed);
  // Bit i set: page i + 1 is printed.
  virtual uint32_t GetBillboardPages();

  static constexpr int kFirstPage = 4000, kPageSlots = 25;

 private:
  int16_t grid_ = 1;
  uint16_t paper_w_ = 0, paper_h_ = 0;
  std::u16string caption_;
  uint32_t printed_[kPageSlots] = {};
};

// A feature note (template 4775): the special layout chosen, with its
// picture.
class DLGSVC_API FeatureDlgProc : public InfoDlgProc {
 public:
  FeatureDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, uint16_t second_text,
                 const char16_t* caption);
  ~FeatureDlgProc() override;
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item) override;
  void OnSysColorChange(ui::HWND hwnd) override;
  virtual void LoadText(ui::HWND hwnd);
  virtual void LoadFeatureBitmaps(ui::HDC dc);

 protected:
  FeatureDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, int16_t template_id, const int* fonts,
                 const int* closes, uint16_t text_id, uint16_t picture_id, uint16_t second_text,
                 const char16_t* caption);
  void FeatureOpening(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param);

  uint16_t text_id_ = 0;
  uint16_t picture_id_ = 0;
  std::u16string caption_;
  uint16_t second_text_ = 0;
  ui::HBITMAP picture_ = nullptr;
  ui::COLORREF face_ = 0;
};

// The banner-printing guide (template 449): a feature note with the banner
// pages to load and an animation.
class DLGSVC_API BannerDlgProc : public FeatureDlgProc {
 public:
  BannerDlgProc(MonitorClient client, DialogCode code, ui::HWND owner, const char16_t* caption);
  ~BannerDlgProc() override;
  void LoadText(ui::HWND hwnd) override;
  ui::LRESULT OnInitDialog(ui::HWND hwnd, ui::HWND focus, ui::LPARAM param) override;
  void OnCommand(ui::HWND hwnd, int id, ui::HWND control, ui::UINT code) override;
  void OnDrawItem(ui::HWND hwnd, const ui::DRAWITEMSTRUCT* item) override;
  void OnTimer(ui::HWND hwnd, ui::UINT id) override;
  void OnSysColorChange(ui::HWND hwnd) override;
  virtual void LoadBannerBitmaps(ui::HDC dc);
  int pages() const { return pages_; }
  const mon::Animation& animation() const { return animation_; }

 private:
  int pages_;
  mon::Animation animation_;
};
