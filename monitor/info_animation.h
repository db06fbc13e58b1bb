#pragma once
// The animation of the two-sided and banner guides: frames of pictures
// played in control 547 every 500 ms, a marker beside the step being shown
// and a decoration picture, then five still ticks before it starts again.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/ui/types.h"

#pragma pack(push, 1)
struct ANIMATION_INFO {
  uint16_t x;        // offset of the picture in the frame control
  uint16_t y;
  uint16_t picture;  // printer-resource bitmap, else RESPACK's
  uint16_t marked;   // the control that shows the marker: 535, 536, 537 or 549
};
#pragma pack(pop)
static_assert(sizeof(ANIMATION_INFO) == 8);

namespace mon {

class Animation {
 public:
  static constexpr ui::UINT kTimerId = 1, kTickMs = 500;
  static constexpr int kFrameControl = 547, kDecorationControl = 548;
  static constexpr int kStillTicks = 5;

  explicit Animation(std::span<const ANIMATION_INFO> frames) : frames_(frames) {}
  ~Animation() { Unload(); }
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Loads the marker, the decoration and every frame's picture, made
  // transparent on the button face, and starts the timer when not running.
  void Load(ui::HWND dlg, ui::HDC dc);
  // Stops the timer and deletes the pictures.
  void Unload();
  // One tick: the next frame, and the controls to redraw for it.
  void Tick();
  // Draws an owner-drawn control of the animation; false for other controls.
  bool Draw(const ui::DRAWITEMSTRUCT* item);
  // The button colours changed since loading: stop, reload.
  bool ColoursChanged() const;

  int frame() const { return frame_; }
  int count() const { return static_cast<int>(frames_.size()); }
  bool timer_running() const { return timer_; }

 private:
  std::span<const ANIMATION_INFO> frames_;
  ui::HWND dlg_ = nullptr;
  bool timer_ = false;
  int frame_ = 0;
  ui::HBITMAP marker_ = nullptr, decoration_ = nullptr;
  std::vector<ui::HBITMAP> pictures_;
  ui::COLORREF face_ = 0, shadow_ = 0, highlight_ = 0;
};

}  // namespace mon
