#pragma once
// The records that a printer's capability object hands out. Callers in other
// libraries rely on these layouts, so each has a fixed size.

#include <cstddef>
#include <cstdint>

#ifndef DLGSVC_API
#define DLGSVC_API __attribute__((visibility("default")))
#endif

// Status codes of the capability object.
enum : int32_t {
  kCapOk = 0,
  kCapErrBadArg = -4,          // no file data, a null out pointer, a bad request
  kCapErrNotAvailable = -16,   // FindVideo: no video for the code
  kCapErrPaper = -801,         // paper id not in the table; failed conversion
  kCapErrResolution = -802,    // resolution not accepted
  kCapErrEvent = -803,         // event id outside 0-63
  kCapErrNoFile = -804,        // no capability file for the model, or it cannot be opened
  kCapErrBadFile = -805,       // malformed file or inconsistent record
};

// Device event numbers 0-63 (64 is the trap-registration code, not an event).
using EVENT_TYPE = uint32_t;

// Records whose fields fall on their natural alignment need no packing; the
// size checks below hold their layout. Two records put a 32-bit field at an
// odd 16-bit position and are packed.

struct Version {
  uint32_t version;
};

struct BASICINFO {
  uint16_t word1;  // 1: the printer cannot print two-sided documents
  uint16_t word2;
  uint32_t value3;
  uint32_t value4;
  uint32_t value5;
  uint8_t field6[32];  // only the first 16 bytes are filled
  uint8_t field7[32];
};

struct DEFAULTS {
  uint32_t word;  // the low 16 bits: the pen set of a new job
};

struct EncapsulatorData {
  uint32_t value[10];  // values 1-10 at index 0-9; value 7 is left as the caller set it
};

struct DataCommPathData {
  uint32_t flags1;
  uint32_t flags2;
};

struct PAPERINFO {
  uint32_t value1;
  uint32_t value2;  // bin mask: one driver bin flag per bin
};

struct LINKINFO {
  char16_t file[7][40];  // help files, slots 0-6
};

#pragma pack(push, 1)
struct UISETTINGS {
  int16_t word[19];  // user-interface words 1-19 at index 0-18
  uint32_t flags;
  uint32_t template_flags;
  uint32_t value3;
};
#pragma pack(pop)

struct EventInfo {
  uint32_t event;
  int32_t priority;  // higher ranks higher in the engine's event list
  uint32_t value3;
  uint32_t error_code;  // the MonErrorCode that presents the event
};

#pragma pack(push, 1)
struct GPDPARAMS {
  uint16_t kind;    // 4 print modes, 5 print-assistant pages, 6 media types, 7 kind 7
  uint16_t offset;  // within that data
  uint16_t size;
  uint32_t present;
};
#pragma pack(pop)

struct Res_2d {
  uint16_t x;
  uint16_t y;
};

struct PrintMode {
  uint8_t bytes[134];
};

struct PAPERFORMAT {
  uint16_t width, height;
  uint16_t minLeft, minRight, minTop, minBottom;
  uint16_t left, right, top, bottom;
  uint16_t portraitAngle, landscapeAngle;
};

struct PAPERRANGE {
  uint16_t minWidth, maxWidth, minHeight, maxHeight;
};

struct PAPERLIST {
  uint16_t paperClass;  // set by the caller and kept
  uint16_t count;
  uint32_t ids[32];
};

// An entry of the escape table: a code and where its bytes lie in the
// escape data. No part of the system reads it.
struct EscapeEntry {
  uint16_t code;
  uint16_t offset;
  uint16_t size;
};

static_assert(sizeof(Version) == 4);
static_assert(sizeof(BASICINFO) == 80);
static_assert(sizeof(DEFAULTS) == 4);
static_assert(sizeof(EncapsulatorData) == 40);
static_assert(sizeof(DataCommPathData) == 8);
static_assert(sizeof(PAPERINFO) == 8);
static_assert(sizeof(LINKINFO) == 560);
static_assert(sizeof(UISETTINGS) == 50);
static_assert(sizeof(EventInfo) == 16);
static_assert(sizeof(GPDPARAMS) == 10);
static_assert(sizeof(Res_2d) == 4);
static_assert(sizeof(PrintMode) == 134);
static_assert(sizeof(PAPERFORMAT) == 24);
static_assert(sizeof(PAPERRANGE) == 8);
static_assert(sizeof(PAPERLIST) == 132);
static_assert(sizeof(EscapeEntry) == 6);
static_assert(offsetof(UISETTINGS, flags) == 38 && offsetof(GPDPARAMS, present) == 6);
