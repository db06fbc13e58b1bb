// KGRAPH's exports: the entry table the engine asks for, and by name the
// shared list's assignment, which compiling the list in exports. Every
// entry runs guarded: an exception from the engine's objects fails the call
// with last error 1 and the entry's failure value, never leaves the library.
#include <type_traits>

#include "engine/common/list.h"
#include "kernel/km_entries.h"
#include "platform/kgre/errors.h"
#include "platform/win/module_exports.h"

namespace {

// The device of the first surface among the arguments, for the recovery
// after a fault; calls on a device alone write no packets.
template <typename... A>
KMDEVICE* FaultDevice(A... args) {
  KMDEVICE* d = nullptr;
  auto look = [&d](auto a) {
    if constexpr (std::is_same_v<decltype(a), kgre::Surface*>)
      if (!d) d = KMSurfaceDevice(a);
  };
  (look(args), ...);
  return d;
}

template <auto Body, auto Failure>
struct Guard;

template <typename R, typename... A, R (*Body)(A...), auto Failure>
struct Guard<Body, Failure> {
  static R Call(A... args) {
    try {
      return Body(args...);
    } catch (...) {
      KMRecoverFromFault(FaultDevice(args...));
      kgre::EngSetLastError(kgre::kErrorInvalidFunction);
      if constexpr (!std::is_void_v<R>) return R(Failure);
    }
  }
};

template <auto Body, auto Failure = 0>
void* Entry() {
  return reinterpret_cast<void*>(&Guard<Body, Failure>::Call);
}

constexpr BOOL kPathError = -1;

const kgre::DriverEntry kEntries[] = {
    {kgre::kIndexEnablePDEV, Entry<&DrvEnablePDEV, nullptr>()},
    {kgre::kIndexCompletePDEV, Entry<&DrvCompletePDEV>()},
    {kgre::kIndexResetPDEV, Entry<&DrvResetPDEV>()},
    {kgre::kIndexDisablePDEV, Entry<&DrvDisablePDEV>()},
    {kgre::kIndexEnableSurface, Entry<&DrvEnableSurface, nullptr>()},
    {kgre::kIndexDisableSurface, Entry<&DrvDisableSurface>()},
    {kgre::kIndexStartBanding, Entry<&DrvStartBanding>()},
    {kgre::kIndexNextBand, Entry<&DrvNextBand>()},
    {kgre::kIndexStartDoc, Entry<&DrvStartDoc>()},
    {kgre::kIndexEndDoc, Entry<&DrvEndDoc>()},
    {kgre::kIndexStartPage, Entry<&DrvStartPage>()},
    {kgre::kIndexSendPage, Entry<&DrvSendPage>()},
    {kgre::kIndexBitBlt, Entry<&DrvBitBlt>()},
    {kgre::kIndexStretchBlt, Entry<&DrvStretchBlt>()},
    {kgre::kIndexCopyBits, Entry<&DrvCopyBits>()},
    {kgre::kIndexLineTo, Entry<&DrvLineTo>()},
    {kgre::kIndexPaint, Entry<&DrvPaint>()},
    {kgre::kIndexStrokePath, Entry<&DrvStrokePath, kPathError>()},
    {kgre::kIndexFillPath, Entry<&DrvFillPath, kPathError>()},
    {kgre::kIndexStrokeAndFillPath, Entry<&DrvStrokeAndFillPath, kPathError>()},
    {kgre::kIndexRealizeBrush, Entry<&DrvRealizeBrush>()},
    {kgre::kIndexTextOut, Entry<&DrvTextOut>()},
};
static_assert(std::size(kEntries) == 22);

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL DrvEnableDriver(uint32_t engine_version, uint32_t size,
                                                                       kgre::DriverEnableData* data) {
  if (!data || size < sizeof(kgre::DriverEnableData)) {
    kgre::EngSetLastError(kgre::kErrorInvalidParameter);
    return kgre::kFalse;
  }
  if (engine_version < kgre::kEngineVersion) {
    kgre::EngSetLastError(kgre::kErrorInvalidLevel);
    return kgre::kFalse;
  }
  data->driver_version = kgre::kEngineVersion;
  data->count = uint32_t(std::size(kEntries));
  data->entries = kEntries;
  return kgre::kTrue;
}

BREVANT_EXPORT_TABLE({kListAssignExportName, reinterpret_cast<void*>(&ListAssignEntry)})
