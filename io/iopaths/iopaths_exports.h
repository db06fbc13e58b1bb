#pragma once
// IOPATHS: the path selector of the language monitor. StartupPath reaches
// the printer on LPT1..LPT3 through an MLC channel (CHANLINK) or the plain
// port (PORTLINK) and hands back the entries of the chosen path.
#include <cstdint>
#include <string>

#define IOPATHS_API __attribute__((visibility("default")))

extern "C" {

#pragma pack(push, 1)
// The caller's port descriptor.
struct IoPathPort {
  uint32_t handle;        // channel handle (low 16 bits) or PORTLINK port handle; 0 none
  uint8_t channel_type;   // 1 stream, 2 packet
  uint8_t psid;           // peripheral socket of the channel
  uint8_t port;           // 0..2 for LPT1..LPT3
  uint8_t path_kind;      // 1 channel path, 0 plain path
  uint32_t link_port;     // port handle borrowed with MLCGetPortHandle
  uint32_t notify_wnd;
  uint16_t notify_msg;
  uint16_t reserved;
  uint32_t callback;      // a CHANLINK callback id
  char16_t model[64];     // "CV <model> Series", at most 63 characters and a NUL
};
#pragma pack(pop)
static_assert(sizeof(IoPathPort) == 152);

// The entries of a path. The table stays in the caller's process and holds
// native function addresses after its first word.
struct IoPathTable {
  uint32_t size;  // 24
  int32_t (*close)(IoPathPort* port);
  int32_t (*read)(IoPathPort* port, void* buffer, uint32_t length, uint32_t* count);
  int32_t (*write)(IoPathPort* port, const void* buffer, uint16_t length, uint32_t* count);
  int32_t (*control)(IoPathPort* port, uint32_t a, const void* b, uint32_t c, void* d, uint32_t e, uint32_t* out);
  int32_t (*map_error)(uint32_t error);
  int32_t (*get_last_error)(IoPathPort* port);
};

IOPATHS_API int32_t StartupPath(IoPathPort* port, IoPathTable* table);

}  // extern "C"

namespace iopaths {

// The value of an INI word: hexadecimal text of two bytes, low byte first.
uint16_t DecodeIniWord(const char16_t* text);
// The model in the device ID's last "MODEL:" or "MDL:" field; false when
// the ID cannot be read or names no model.
bool ReadDeviceModel(const char16_t* port, std::u16string* model);
// Whether "WATCHER.INI" asks for the channel path on the port.
bool ReadPathSettings(const char16_t* port, const char16_t* model_description);

}  // namespace iopaths
