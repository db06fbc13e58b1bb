#pragma once
// Media lists: the media chosen sets the default quality and the qualities
// the media excludes; the sheet's list also keeps mirror printing away from
// its special media.
#include <cstdint>

#include "propui/linked_combo.h"

class Mode396CheckBox;
class PrintModeGroup;
class QualityGroup;

class MediaTypeCombo : public LinkedCombo {
 public:
  void Harvest() override;
  void Realize() override;
  void Revert() override;
  void SetValue(int value) override;
  void SetQualityGroup(QualityGroup* group) { quality_ = group; }
  // The media class of the current entry (its text id), and the media code
  // of the class's record (0 without one).
  uint16_t CurrentMediaClass() const;
  uint16_t CurrentMediaCode() const;

 protected:
  // Disables the excluded qualities; runs on every change of the entry.
  virtual void FollowMedia();

 private:
  QualityGroup* quality_ = nullptr;
};

class MediaTypeComboEx : public MediaTypeCombo {
 public:
  static constexpr uint16_t kSpecialClass = 518;
  void SetModeLinks(PrintModeGroup* modes, Mode396CheckBox* mirror) { modes_ = modes, mirror_ = mirror; }

 protected:
  void FollowMedia() override;

 private:
  PrintModeGroup* modes_ = nullptr;
  Mode396CheckBox* mirror_ = nullptr;
};

class PageMediaTypeCombo : public MediaTypeCombo {};
