#pragma once
// The print preview: a modeless dialog (template 4900 of RESPACK) on a
// thread of its own that shows the pages of a job reduced to screen size,
// grouped into sheets as the layout prints them, while the job's thread
// renders them one by one. The user prints, browses or cancels.
//
// The job's thread calls everything public but the message handling; the
// dialog thread runs OnMessage. Counters both threads touch are atomic or
// under the window's lock; each image has its own lock.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gfxdrv/preview_image.h"
#include "platform/ui/types.h"
#include "platform/win/clock.h"

struct DeviceContext;

// Messages the job's thread sends the dialog.
inline constexpr ui::UINT kPreviewPageDone = 1025;   // wParam: page index
inline constexpr ui::UINT kPreviewNewDocument = 1026;
inline constexpr ui::UINT kPreviewBandDone = 1027;   // wParam: bands done, lParam: band count

inline constexpr int kPreviewSlots = 5;
// How long the preview's dialog has to become ready.
inline constexpr uint32_t kPreviewReadyMs = 10000;

class PreviewWindow {
 public:
  enum : int32_t { kResultPrint = 1, kResultCancel = 2 };

  // Starts the dialog thread and waits until the dialog is ready: *status
  // 1, or 0 when it could not be made (no template, no free slot, or not
  // ready in time).
  PreviewWindow(DeviceContext* dc, int32_t* status);
  // Closes the dialog, joins its thread (with a bound), deletes the images
  // and their files.
  ~PreviewWindow();
  PreviewWindow(const PreviewWindow&) = delete;
  PreviewWindow& operator=(const PreviewWindow&) = delete;

  // ---- the job's thread ------------------------------------------------
  // Makes the images and tells the dialog: 0, or -3 for no pages.
  int32_t SetPages(DeviceContext* dc, uint16_t page_count, uint16_t pages_per_sheet);
  // The sheet's extent (1/2400 inch) that the sheet image is fitted to.
  void SetPaperExtent(uint32_t width, uint32_t height);
  // The size of a sheet image in the preview area.
  void GetImageSize(uint16_t* width, uint16_t* height) const;
  ReducedPageImage* GetImage(uint16_t index);
  void PageDone(uint16_t index);
  void BandProgress(uint16_t done, uint16_t count);
  // Dispatches what waits in the calling thread's queue.
  void PumpMessages();
  // 1 with the 1-based first page of the sheet the user asked for when it
  // is not rendered yet; 0 otherwise (a ready wanted sheet is forgotten).
  int32_t NextWantedSheet(uint16_t* page);
  // Waits for the dialog to end (a user who never answers: at most
  // kUserWaitCeilingMs, then printing goes on); the result.
  int32_t WaitResult();

  ui::HWND Dialog() const { return dialog_.load(); }
  uint16_t SheetCount() const { return sheetCount_.load(); }
  int ShownSheet() const { return shownSheet_.load(); }
  int WantedSheet() const { return wantedSheet_.load(); }

  // ---- the dialog thread -----------------------------------------------
  ui::INT_PTR OnMessage(ui::HWND dlg, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
  // Shows the sheet when its first page is ready, else makes it the wanted
  // sheet; the scroll position that stands for the outcome.
  int GoToSheet(int sheet);
  // Reads the sheet's images back and shows them: false when one cannot be.
  bool ShowSheet(int sheet);
  void PaintSheet(ui::HDC dc, const ui::RECT& area);

 private:
  // The dialog's fonts, brushes and colours (the dialog thread's).
  struct Resources {
    ui::HFONT font = nullptr;
    ui::HBRUSH labelBrush = nullptr, faceBrush = nullptr;
    ui::COLORREF shadow = 0, highlight = 0, face = 0, caption = 0;
    ui::SIZE labelText{0, 0};
  };
  void ThreadMain(std::shared_ptr<std::atomic<bool>> ended);
  void OnInit(ui::HWND dlg);
  void OnNewDocument();
  void OnPageDone(uint16_t index);
  void OnCommand(int id);
  void OnScroll(ui::WORD code, int pos);
  void OnDestroy();
  void DrawProgress(const ui::DRAWITEMSTRUCT& item);
  void LayOutChildren(ui::HWND dlg, const ui::RECT& old_client, const ui::RECT& new_client);
  void SetStatus(const std::u16string& text);
  void StopAutoContinue() { autoContinue_ = 0; }
  void Finish(int32_t result);
  bool PagesCountSheets() const;  // layout modes whose status counts pages
  int SheetOf(int page_index) const { return page_index / pagesPerSheet_.load(); }
  bool SheetReady(int sheet) const;

  DeviceContext* dc_;
  std::atomic<uint16_t> pageCount_{0};
  // Set once by SetPages, before the dialog hears of the pages; images_
  // is only read once sheetCount_ is non-zero.
  std::atomic<uint16_t> pagesPerSheet_{1};
  std::atomic<uint16_t> sheetCount_{0};
  std::vector<std::unique_ptr<ReducedPageImage>> images_;
  std::atomic<int> shownSheet_{-1};
  std::atomic<int> wantedSheet_{-1};
  std::atomic<int32_t> result_{0};
  int32_t showEachTime_ = 1;
  int32_t pageNumbers_ = 1;
  std::atomic<int32_t> ready_{0};
  std::atomic<ui::HWND> dialog_{nullptr};
  int16_t screenWidth_ = 0, screenHeight_ = 0, dpiX_ = 0, dpiY_ = 0;
  std::atomic<uint16_t> imageWidth_{0}, imageHeight_{0};
  std::atomic<uint32_t> extentWidth_{0}, extentHeight_{0};
  std::atomic<uint16_t> pagePercent_{0}, bandPercent_{0}, pagesDone_{0};
  std::atomic<int32_t> autoContinue_{1};
  // The user's time to answer runs from the moment every sheet is shown as
  // ready (set before the status says so), else from the wait's start.
  std::mutex answerMutex_;
  std::optional<win::Deadline> answeredBy_;
  std::unique_ptr<Resources> res_;
  std::shared_ptr<std::atomic<bool>> threadEnded_;
  std::thread thread_;
};

// The dialog procedure of every preview: finds the window object of its
// dialog in the table of 5 slots.
ui::INT_PTR PreviewDlgProc(ui::HWND dlg, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam);
