// Stands in for the halftoning library in the engine's tests: the same entry
// names, a call log and scripted answers, and a plain "halftoning" a test can
// predict: an output bit is set where the input pixel's first component is
// below 128. A test copies it in as "libdotscrn.so", loads it itself by name
// and reads back what it was called with through the Fake* entries.
#include <cstring>
#include <map>
#include <string>

#include "halftone/dotscrn.h"

// Unmangled names let a test find these entries by string, and default visibility keeps them
// exported even in a build that hides symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Log, answers and the rest live in the loaded copy of the library, outside any world:
// HTDeinitWorld clears nothing, so a test can still read the log after the engine has let go.
std::string g_log;
std::map<std::string, int32_t> g_answers;
// Zero until HTSetHTCB has run; HTHalfToneBand calls through it unchecked, so the table must come
// first.
HTCBTABLE g_table{};
uint8_t g_config[kTHTConfigurationSize32];
THTDye g_dyes[6];
THTConfiguration g_applied{};
int g_world = 0;
// Pointers only, no copies: they are good only while the owner of the raster keeps its rows.
const uint8_t* g_rows[36];  // the plane rows of the last raster lent
uint16_t g_rowCount = 0;

// The logged text and the key of the answer differ: a skip of 7 rows logs "Skip(7);" but is
// answered under "HTSkipWhiteSpace". The call is logged even when its scripted status is a
// failure; without a script the status is 0.
int32_t Note(const std::string& call, const std::string& name) {
  g_log += call + ";";
  auto a = g_answers.find(name);
  return a == g_answers.end() ? 0 : a->second;
}

// The stored form of a configuration: the pointer slot as 0.
void Store(const THTConfiguration& c) {
  std::memset(g_config, 0, sizeof g_config);
  // The slot takes 4 bytes in the stored form but sizeof(void*) here, so with 8-byte pointers a
  // field at offset 8 lands at offset 4.
  std::memcpy(g_config + 4, reinterpret_cast<const uint8_t*>(&c) + sizeof(void*), sizeof c - sizeof(void*));
}

// Pixels past the width count as light, which also keeps the read inside the row. A step of 0 is
// taken as 1; with step 3, pixel 2 is read from byte 6.
bool Dark(const THTPlane& p, uint32_t x) { return x < p.width && p.row[x * (p.step ? p.step : 1)] < 128; }

}  // namespace

// The callback table, the applied configuration and the lent rows survive a reset; only log,
// answers, stored configuration and dyes start afresh.
FAKE_EXPORT void FakeHTReset() {
  g_log.clear();
  g_answers.clear();
  std::memset(g_config, 0, sizeof g_config);
  std::memset(g_dyes, 0, sizeof g_dyes);
}
FAKE_EXPORT void FakeHTAnswer(const char* entry, int32_t status) { g_answers[entry] = status; }
// The pointer goes stale with the next logged call or reset, so copy the text before going on.
FAKE_EXPORT const char* FakeHTLog() { return g_log.c_str(); }
// The caller provides kTHTConfigurationSize32 bytes and room for six dyes, however few were set.
FAKE_EXPORT void FakeHTConfig(uint8_t* stored, THTDye* dyes) {
  std::memcpy(stored, g_config, sizeof g_config);
  std::memcpy(dyes, g_dyes, sizeof g_dyes);
}
FAKE_EXPORT const HTCBTABLE* FakeHTTable() { return &g_table; }
// Needs room for up to 36 pointers; they belong to the last output row of the last band.
FAKE_EXPORT uint16_t FakeHTRasterRows(const uint8_t** rows) {
  std::memcpy(rows, g_rows, sizeof(g_rows[0]) * g_rowCount);
  return g_rowCount;
}

extern "C" {

// The world is just a distinct non-null address that is never read through. Both outputs are set
// even when the scripted status is a failure.
int32_t HTInitWorld(CSMemObject* memory, THTWorld** world, void*) {
  *memory = nullptr;
  *world = reinterpret_cast<THTWorld*>(&g_world);
  return Note("InitWorld", "HTInitWorld");
}
int32_t HTSetHTCB(THTWorld*, const HTCBTABLE* table, void*) {
  // Stored before the answer is looked up, so a refused table is kept too; null leaves the earlier
  // one.
  if (table) g_table = *table;
  return Note("SetHTCB", "HTSetHTCB");
}
int32_t HTDeinitWorld(CSMemObject*, void*) { return Note("DeinitWorld", "HTDeinitWorld"); }
int32_t HTStartJob(THTWorld*, void*) { return Note("StartJob", "HTStartJob"); }
int32_t HTEndJob(THTWorld*, void*) { return Note("EndJob", "HTEndJob"); }
int32_t HTStartPage(THTWorld*, void*) { return Note("StartPage", "HTStartPage"); }
int32_t HTEndPage(THTWorld*, void*) { return Note("EndPage", "HTEndPage"); }
// This call and the next three leave no trace in the log and cannot be scripted.
int32_t HTFlushRasters(THTWorld*, void*) { return 0; }
int32_t HTSaveState(THTWorld*, void*) { return 0; }
int32_t HTRestoreState(THTWorld*, void*) { return 0; }
int32_t HTMemoryReq(uint32_t* bytes, THTConfiguration*, void*) {
  *bytes = 0;
  return 0;
}

int32_t HTSetConfiguration(THTWorld*, THTConfiguration* config, void*) {
  Store(*config);
  g_applied = *config;
  // At most six dyes fit. A shorter list leaves older entries behind it: four after six keep
  // entries 4 and 5.
  std::memcpy(g_dyes, config->dyes, sizeof(THTDye) * (config->dyeCount < 6 ? config->dyeCount : 6));
  return Note("SetConfiguration", "HTSetConfiguration");
}

int32_t HTSkipWhiteSpace(THTWorld*, uint32_t rows, void*) {
  return Note("Skip(" + std::to_string(rows) + ")", "HTSkipWhiteSpace");
}

// Each output row pulls one input row, borrows a raster, sets its bits and sends it back, all
// through the callbacks in g_table.
int32_t HTHalfToneBand(THTWorld*, uint32_t rows, void* context) {
  // A nonzero scripted answer ends the band before any callback is made.
  if (int32_t a = Note("HalfToneBand(" + std::to_string(rows) + ")", "HTHalfToneBand")) return a;
  int32_t last = 0;
  for (uint32_t y = 0; y < rows; ++y) {
    THTPlane input{};
    if (g_applied.inputFormat == kHTInputChunky) {
      THTChunky c{};
      if (g_table.GetInputRasterChunkyRow(&c, context) != 0) return kHTError;
      input = c.plane[0];
    } else if (g_applied.inputFormat == kHTInputIndex8) {
      THTIndex8 i{};
      if (g_table.GetInputRasterIndex8(&i, context) != 0) return kHTError;
      input = i.plane;
    } else {
      return kHTError;
    }
    THTRaster* raster = nullptr;
    if (g_table.GetCVRaster(&raster, context) != 0 || !raster) return kHTError;
    // The cap of 36 limits only the recorded pointers; the loop below still draws every plane.
    g_rowCount = raster->planeCount < 36 ? raster->planeCount : 36;
    for (uint16_t n = 0; n < g_rowCount; ++n) g_rows[n] = raster->planes[n].row;
    for (uint16_t n = 0; n < raster->planeCount; ++n) {
      THTPlane& out = raster->planes[n];
      // The width of an output plane counts bytes, that of the input counts pixels.
      const uint32_t pixels = out.width * 8u;
      bool ink = false;
      for (uint32_t x = 0; x < pixels; ++x) {
        // Stretches the input over the output by nearest pixel: with 100 input pixels and 200
        // output bits, bit 150 looks at pixel 75.
        if (!Dark(input, x * input.width / (pixels ? pixels : 1))) continue;
        // The leftmost pixel is the high bit: x = 10 sets 0x20 in byte 1. Bits already set in the
        // lent row stay set.
        out.row[x / 8] |= uint8_t(0x80 >> (x % 8));
        ink = true;
      }
      out.dirtyStart = 0;
      out.dirtyCount = ink ? out.width : 0;
    }
    g_table.SendRasterMayYield(context);
    // A negative status stops the band at this row; otherwise the status of the last row is the
    // result, and 0 when no rows were asked for.
    last = g_table.SendCVRaster(raster, context);
    if (last < 0) return last;
  }
  return last;
}

}  // extern "C"

// The same library as the bridge: its "TK" names forward to the entries
// above, and the bridge's own three entries keep a world of their own. A
// test copies it in as "libhtbridge.so".
namespace {
// Its address differs from that of g_world, which is how the bridge entries tell the two worlds
// apart.
int g_bridgeWorld = 0;
}  // namespace

extern "C" {

FAKE_EXPORT int32_t TKInitWorld(CSMemObject* memory, THTWorld** bridge, THTWorld* world, void*) {
  *memory = nullptr;
  *bridge = reinterpret_cast<THTWorld*>(&g_bridgeWorld);
  // The log shows whether the bridge was given the world this same copy handed out.
  return Note(world == reinterpret_cast<THTWorld*>(&g_world) ? "BridgeInit" : "BridgeInit(other world)",
              "TKInitWorld");
}
FAKE_EXPORT int32_t TKSetHTCB(THTWorld* bridge, const HTCBTABLE* table, void*) {
  // The table is only checked for null, not kept: callbacks go through the one TKHTSetHTCB stores.
  const bool ours = bridge == reinterpret_cast<THTWorld*>(&g_bridgeWorld) && table;
  return Note(ours ? "BridgeSetHTCB" : "BridgeSetHTCB(other world)", "TKSetHTCB");
}
FAKE_EXPORT int32_t TKDeinitWorld(CSMemObject*, void*) { return Note("BridgeDeinit", "TKDeinitWorld"); }

// The forwarders log and are scripted under the plain names: an answer for "HTStartJob" also
// serves TKHTStartJob.
FAKE_EXPORT int32_t TKHTInitWorld(CSMemObject* m, THTWorld** w, void* c) { return HTInitWorld(m, w, c); }
FAKE_EXPORT int32_t TKHTSetHTCB(THTWorld* w, const HTCBTABLE* t, void* c) { return HTSetHTCB(w, t, c); }
FAKE_EXPORT int32_t TKHTDeinitWorld(CSMemObject* m, void* c) { return HTDeinitWorld(m, c); }
FAKE_EXPORT int32_t TKHTStartJob(THTWorld* w, void* c) { return HTStartJob(w, c); }
FAKE_EXPORT int32_t TKHTEndJob(THTWorld* w, void* c) { return HTEndJob(w, c); }
FAKE_EXPORT int32_t TKHTStartPage(THTWorld* w, void* c) { return HTStartPage(w, c); }
FAKE_EXPORT int32_t TKHTEndPage(THTWorld* w, void* c) { return HTEndPage(w, c); }
FAKE_EXPORT int32_t TKHTFlushRasters(THTWorld* w, void* c) { return HTFlushRasters(w, c); }
FAKE_EXPORT int32_t TKHTSaveState(THTWorld* w, void* c) { return HTSaveState(w, c); }
FAKE_EXPORT int32_t TKHTRestoreState(THTWorld* w, void* c) { return HTRestoreState(w, c); }
FAKE_EXPORT int32_t TKHTMemoryReq(uint32_t* b, THTConfiguration* f, void* c) { return HTMemoryReq(b, f, c); }
FAKE_EXPORT int32_t TKHTSetConfiguration(THTWorld* w, THTConfiguration* f, void* c) {
  return HTSetConfiguration(w, f, c);
}
FAKE_EXPORT int32_t TKHTSkipWhiteSpace(THTWorld* w, uint32_t r, void* c) { return HTSkipWhiteSpace(w, r, c); }
FAKE_EXPORT int32_t TKHTHalfToneBand(THTWorld* w, uint32_t r, void* c) { return HTHalfToneBand(w, r, c); }

}  // extern "C"
