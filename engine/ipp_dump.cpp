/*
 * Gathers a page's bitmaps and halftoned row groups and writes them to files when the page ends.
 * ReadSettings picks the path and the stages, StartPage makes a collector for each enabled stage,
 * and the band and group calls append only where a collector exists. EndPage saves the collectors
 * that received something and drops them all. The collectors are the state these calls share, so
 * bands passed before StartPage are ignored.
 */
#include "engine/ipp_dump.h"

#include <filesystem>
#include <string>

#include "engine/common/ipp_image.h"
#include "engine/common/settings_store.h"
#include "engine/engine_status.h"
#include "engine/common/halftoned_image.h"
#include "monitor/tlx_error.h"
#include "platform/win/drive_file.h"
#include "platform/win/file_util.h"
#include "platform/win/text.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxPathChars = 128;
// Must stay in the order of the Image enumerators, because EndPage uses the same index for the
// name and the collector.
constexpr const char16_t* kNames[] = {u"FErgb", u"FE_k_", u"HTrgb", u"HT_k_", u"HTk2_"};

// The native file of a dump's name: the name is a drive path
// ("C:\dumps\FErgb2.ipp") that the platform's drive mapping places under
// the runtime root. Empty for a name without a drive, or one that climbs out
// with "..".
fs::path DumpFile(const std::u16string& name) {
  if (name.size() < 2 || name[1] != u':') return {};
  return win::DrivePath(win::ToUtf8(name));
}

}  // namespace

IppDumpHook::IppDumpHook() = default;
IppDumpHook::~IppDumpHook() = default;

void IppDumpHook::ReadSettings() {
  // Everything is reset first and stages_ is filled last, so each early return below leaves On()
  // false, even when profile_ was already read.
  profile_ = 0;
  stages_ = 0;
  path_.clear();
  int32_t status = 0;
  DriverSettings settings(&status, u"Common");
  if (status != 0 || !settings.IsOpen()) return;
  profile_ = settings.RetrieveWord(u"ImageProfile");
  if (profile_ == 0) return;
  char16_t path[kMaxPathChars + 1] = {};
  if (settings.RetrieveStr(u"IPP_Path", path, kMaxPathChars + 1) != 0) return;
  // A native path, a share or a relative one could put files anywhere: the
  // dumps go only where a drive path leads.
  if (DumpFile(std::u16string(path) + kNames[0]).empty()) {
    TlxLogInternalError(kEngRefused, u"ipp_dump", __LINE__);
    return;
  }
  path_ = path;
  const struct {
    const char16_t* key;
    Stage stage;
  } keys[] = {{u"IPP_FrontEnd", kFrontEnd},
              {u"IPP_PreHalftone", kPreHalftone},
              {u"IPP_PostHalftone", kPostHalftone},
              {u"IPP_PreEncapsulate", kPreEncapsulate}};
  for (const auto& k : keys)
    if (settings.RetrieveWord(k.key) != 0) stages_ |= k.stage;
}

std::u16string IppDumpHook::FileName(const char16_t* image) const {
  // The parts are joined without a separator: on page 2 the prefix "C:\dumps\" gives
  // "C:\dumps\FErgb2.ipp", while "C:\dumps" would give "C:\dumpsFErgb2.ipp".
  const fs::path file = DumpFile(path_ + image + win::Widen(std::to_string(pageNumber_)) + u".ipp");
  if (file.empty()) return {};
  win::MakePrivateDirs(file.parent_path());
  return win::FromUtf8(file.string());
}

void IppDumpHook::StartPage(BITMAP_OBJ* black, BITMAP_OBJ* plane_buffer, BITMAP_OBJ* colour, const uint32_t* palette) {
  if (!On()) return;
  EndPage();  // whatever a page left unsaved
  // Counted up after EndPage, so leftovers are saved under their own page's number. ReadSettings
  // does not reset the count; it starts at 1 and wraps to 0 after 65535.
  ++pageNumber_;
  auto make = [](std::unique_ptr<IppImage>& image, BITMAP_OBJ* bitmap, const uint32_t* table) {
    image.reset();
    if (!bitmap) return;
    image = std::make_unique<IppImage>();
    // A collector that cannot be set up is dropped, and the later calls then skip that image
    // without an error.
    if (!image->CreateFor(bitmap, table)) image.reset();
  };
  if (stages_ & kFrontEnd) {
    make(bands_[kFEk], black, nullptr);
    make(bands_[kFErgb], colour, palette);
  }
  if (stages_ & kPreHalftone) {
    make(bands_[kHTrgb], colour, palette);
    make(bands_[kHTk], black, nullptr);
    make(bands_[kHTk2], plane_buffer, nullptr);
  }
  // Made without a shape, since no row group is known yet; AppendGroup shapes it from the first
  // one.
  if (stages_ & kPostHalftone) postHT_ = std::make_unique<HalftonedImage>();
  if (stages_ & kPreEncapsulate) preDE_ = std::make_unique<HalftonedImage>();
}

void IppDumpHook::FrontEndBand(BITMAP_OBJ* black, BITMAP_OBJ* colour) {
  if (!On()) return;
  if (bands_[kFErgb] && colour) bands_[kFErgb]->AppendBitmap(colour, false);
  if (bands_[kFEk] && black) bands_[kFEk]->AppendBitmap(black, true);
}

void IppDumpHook::PreHalftoneBand(BITMAP_OBJ* black, BITMAP_OBJ* plane_buffer, BITMAP_OBJ* colour) {
  if (!On()) return;
  if (bands_[kHTrgb] && colour) bands_[kHTrgb]->AppendBitmap(colour, false);
  if (bands_[kHTk] && black) bands_[kHTk]->AppendBitmap(black, true);
  if (bands_[kHTk2] && plane_buffer) bands_[kHTk2]->AppendBitmap(plane_buffer, false);
}

namespace {

void AppendGroup(HalftonedImage* image, const THTRaster* group) {
  if (!image || !group) return;
  // A group that MakeFrom refuses is skipped, so Append only runs on an image that has its shape.
  if (image->state() == HalftonedImage::kEmpty && !image->MakeFrom(*group)) return;
  image->Append(*group);
}

}  // namespace

void IppDumpHook::PostHalftoneGroup(const THTRaster* group) {
  if (On()) AppendGroup(postHT_.get(), group);
}

void IppDumpHook::PreEncapsulateGroup(const THTRaster* group) {
  if (On()) AppendGroup(preDE_.get(), group);
}

void IppDumpHook::EndPage() {
  // On() is not tested here: with the dumps off there are no collectors and the loops do nothing.
  // The reset after saving makes a second call harmless, as when StartPage follows an EndPage.
  for (size_t i = 0; i < kImages; ++i) {
    if (bands_[i] && bands_[i]->rowsWritten() > 0) {
      const std::u16string name = FileName(kNames[i]);
      if (!name.empty()) bands_[i]->SaveToFile(name);
    }
    bands_[i].reset();
  }
  const struct {
    // A reference, so that the reset below empties the member itself.
    std::unique_ptr<HalftonedImage>& image;
    const char16_t* name;
  } rasters[] = {{postHT_, u"PstHT"}, {preDE_, u"PreDE"}};
  for (const auto& r : rasters) {
    if (r.image && r.image->groups() > 0) {
      const std::u16string name = FileName(r.name);
      if (!name.empty()) r.image->Save(name);
    }
    r.image.reset();
  }
}
