/*
 * Fetches one string by its id through a 512-character stack buffer.
 */
#include "watcher/lib/respack_text.h"

#include "monitor/monitor.h"

std::u16string RespackText(uint32_t id) {
  char16_t text[512];
  return Monitor::MonLoadString(id, text, 512) > 0 ? std::u16string(text) : std::u16string();
}
