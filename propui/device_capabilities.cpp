// DrvDeviceCapabilities: what the printer can do, as the graphics interface
// asks it, from the capability object and the device mode.
#include <cstring>
#include <vector>

#include "engine/common/per_printer.h"
#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "propui/devmode_edit.h"
#include "propui/entries.h"

namespace {

// Seen as a signed number this is -1, the answer that callers of DeviceCapabilities take as
// failure.
constexpr uint32_t kFail = 0xFFFFFFFF;

// Gathered once by DrvDeviceCapabilities and then read by Answer. The 300 by 300 default counts
// when a scaling mode has no capability object to ask.
struct Query {
  PerPrinter* printer = nullptr;
  char16_t port[PerPrinter::kMaxPort + 1] = {};
  DRIVERDEVMODE dm{};
  VPCapabilities* caps = nullptr;  // null when the object cannot be had
  Res_2d res{300, 300};
};

template <class T>
void Put(void* output, size_t index, T value) {
  // The slot width is the size of T, so callers name the type explicitly. Copying bytes asks no
  // alignment of the caller's buffer.
  std::memcpy(static_cast<uint8_t*>(output) + index * sizeof(T), &value, sizeof(T));
}

bool ScalingMode(uint16_t mode) {
  return mode == 1 || mode == 2 || mode == 8 || mode == 16 || mode == 256 || mode == 512;
}

// Integer tenths of a millimetre, cut down: 2550 dots at 300 give 2550 * 254 / 300 = 2159. A zero
// resolution gives 0 and not a division fault.
uint32_t TenthsMm(uint32_t dots, uint16_t res) { return res ? dots * 254 / res : 0; }

std::vector<uint16_t> Papers(VPCapabilities* caps) {
  PAPERLIST list{};
  if (caps->GetPaperList(&list) != 0) return {};
  // At most 32 ids are taken, whatever the count says.
  return std::vector<uint16_t>(list.ids, list.ids + std::min<uint16_t>(list.count, 32));
}

std::vector<uint32_t> Bins(VPCapabilities* caps) {
  PAPERINFO info{};
  if (caps->GetPaperInfo(&info) != 0) return {};
  std::vector<uint32_t> bins;
  // Goes from the highest bit down, so a mask of 5 gives 4 and then 1. Bin numbers and bin names
  // both use this order, which keeps entry i of one matched to entry i of the other.
  for (int bit = 31; bit >= 0; --bit)
    if (info.value2 & (1u << bit)) bins.push_back(1u << bit);
  return bins;
}

// Names of string ids into slots of `chars` characters (cut to fit).
void Names(Query& q, const std::vector<uint32_t>& ids, void* output, uint32_t chars) {
  MonitorClient client = MonUseMonitor(q.port);
  auto* slots = static_cast<char16_t*>(output);
  for (size_t i = 0; i < ids.size(); ++i) {
    // The slot starts as zeros and is copied whole, so without a monitor client the names come out
    // empty and no old bytes of the buffer remain.
    std::vector<char16_t> name(chars, 0);
    if (client) MonLoadString(client, ids[i], name.data(), int(chars));
    std::memcpy(slots + i * chars, name.data(), chars * sizeof(char16_t));
  }
  if (client) MonFreeMonitor(client);
}

// The first switch needs only the device mode, so those questions are answered even when the
// capability object is null; the second switch needs the object.
uint32_t Answer(Query& q, uint16_t index, void* output) {
  DEVMODEW& pub = q.dm.dmPublic;
  switch (index) {
    case spl::DC_FIELDS: return pub.dmFields;
    case spl::DC_DUPLEX: return uint32_t(int32_t(pub.dmDuplex));
    case spl::DC_SIZE: return pub.dmSize;
    case spl::DC_EXTRA: return pub.dmDriverExtra;
    case spl::DC_VERSION: return pub.dmSpecVersion;
    case spl::DC_DRIVER: return pub.dmDriverVersion;
    case spl::DC_FILEDEPENDENCIES: return 0;
    case spl::DC_TRUETYPE: return 1;
    case spl::DC_COPIES: return 999;
    case spl::DC_EMF_COMPLIANT: return 1;
    case spl::DC_ENUMRESOLUTIONS:
      if (output) {
        DRIVERDEVMODE copy = q.dm;  // the application's record is not changed
        // One resolution is reported as a pair of 32-bit numbers, hence the answer 1 with or
        // without a buffer.
        ApplyResolution(&copy, *q.printer);
        Put<int32_t>(output, 0, copy.dmPublic.dmPrintQuality);
        Put<int32_t>(output, 1, copy.dmPublic.dmYResolution);
      }
      return 1;
    default: break;
  }
  if (!q.caps) return kFail;
  switch (index) {
    case spl::DC_PAPERS:
    case spl::DC_PAPERSIZE:
    case spl::DC_PAPERNAMES: {
      const auto papers = Papers(q.caps);
      // Without a buffer only the count is returned. The call carries no buffer length, so the
      // caller must have made room for that many entries.
      if (!output) return uint32_t(papers.size());
      std::vector<uint32_t> names;
      for (size_t i = 0; i < papers.size(); ++i) {
        uint16_t v = 0;
        if (index == spl::DC_PAPERS) {
          VPCapabilities::ConvertPaperSizes(5, papers[i], &v);
          Put<uint16_t>(output, i, v);
        } else if (index == spl::DC_PAPERSIZE) {
          PAPERFORMAT f{};
          q.caps->GetPaperFormat(&f, papers[i], q.res.x, q.res.y, 1, q.dm.PaperWidth, q.dm.PaperHeight);
          // Each paper takes two numbers, width then height, so paper 2 fills slots 4 and 5.
          // Orientation 1 above gives portrait sizes whatever the device mode says.
          Put<uint32_t>(output, 2 * i, TenthsMm(f.width, q.res.x));
          Put<uint32_t>(output, 2 * i + 1, TenthsMm(f.height, q.res.y));
        } else {
          VPCapabilities::ConvertPaperSizes(7, papers[i], &v);
          names.push_back(v);
        }
      }
      // Ids are collected first so that the monitor is opened once for the whole list and not once
      // for each name.
      if (index == spl::DC_PAPERNAMES) Names(q, names, output, spl::kPaperNameChars);
      return uint32_t(papers.size());
    }
    case spl::DC_BINS:
    case spl::DC_BINNAMES: {
      const auto bins = Bins(q.caps);
      if (!output) return uint32_t(bins.size());
      std::vector<uint32_t> names;
      for (size_t i = 0; i < bins.size(); ++i) {
        uint32_t v = 0;
        // Kind 5 gives the public bin number, kind 7 the string id of the bin's name.
        VPCapabilities::ConvertPaperBins(index == spl::DC_BINS ? 5 : 7, bins[i], &v);
        if (index == spl::DC_BINS)
          Put<uint16_t>(output, i, uint16_t(v));
        else
          names.push_back(v);
      }
      if (index == spl::DC_BINNAMES) Names(q, names, output, spl::kBinNameChars);
      return uint32_t(bins.size());
    }
    case spl::DC_MINEXTENT:
    case spl::DC_MAXEXTENT: {
      PAPERRANGE r{};
      if (q.caps->GetCustomPaperRange(&r, q.res.x, q.res.y) != 0) return kFail;
      const bool min = index == spl::DC_MINEXTENT;
      const uint32_t w = TenthsMm(min ? r.minWidth : r.maxWidth, q.res.x);
      const uint32_t h = TenthsMm(min ? r.minHeight : r.maxHeight, q.res.y);
      if (output) Put<uint32_t>(output, 0, w), Put<uint32_t>(output, 1, h);
      // Width goes in the low word and height in the high word: 2100 by 2970 gives 0x0B9A0834.
      return (w & 0xFFFF) | (h & 0xFFFF) << 16;
    }
    case spl::DC_ORIENTATION: {
      uint16_t id = 0;
      PAPERFORMAT f{};
      if (VPCapabilities::ConvertPaperSizes(6, uint16_t(q.dm.dmPublic.dmPaperSize), &id) != 0 ||
          q.caps->GetPaperFormat(&f, id, q.res.x, q.res.y, uint16_t(q.dm.dmPublic.dmOrientation), q.dm.PaperWidth,
                                 q.dm.PaperHeight) != 0)
        return kFail;
      // Turns the angle the other way round: 90 becomes 270. The outer remainder keeps angle 0 at
      // 0 instead of 360.
      return (360 - f.landscapeAngle % 360) % 360;
    }
    default: return kFail;
  }
}

}  // namespace

extern "C" uint32_t DrvDeviceCapabilities(spl::HANDLE, const char16_t* device, uint16_t index, void* output,
                                          DEVMODEW* devmode) {
  Query q;
  int32_t st = -1;
  PerPrinter printer(&st, u"", device);
  if (st != 0) return kFail;
  q.printer = &printer;
  printer.GetInfo(PerPrinter::kPort, q.port, PerPrinter::kMaxPort);
  auto* given = reinterpret_cast<const DRIVERDEVMODE*>(devmode);
  // A valid record from the caller is used as it is, and an invalid one gives way to the defaults.
  // With no record the printer's stored one is read, and failing that the query fails.
  if (given && IsDevModeValid(given)) {
    q.dm = *given;
  } else if (given) {
    FillDefaultDevMode(&q.dm, device);
  } else if (uint16_t size = 0; printer.GetData(PerPrinter::kDevMode, &q.dm, sizeof q.dm, &size) != 0) {
    return kFail;
  }
  // Not fatal: with a null object Answer can still serve what the device mode alone tells.
  if (VPCapabilities::VPCapGetPointer(q.caps, device, q.port) != 0) q.caps = nullptr;
  // In the scaling modes the record's GDI resolution need not be the device's, so the capability
  // object is asked for the real one.
  if (ScalingMode(q.dm.PrintModeCode)) {
    if (q.caps) q.caps->GetGDIRes(q.dm.MediaCode, q.dm.QualityIndex, q.dm.HighResFlag, &q.res);
  } else {
    q.res = Res_2d{q.dm.GdiXResolution, q.dm.GdiYResolution};
  }
  return Answer(q, index, output);
}
