#pragma once
// The printer model a start of the status monitor is for: the model of the
// printer it names, the model it names after "model?", or without an
// argument the model of the printer shown last (else the first installed).
#include <cstdint>
#include <string>

#include "watcher/lib/start_arguments.h"

struct StartModel {
  std::u16string model;
  std::u16string printer, port;  // the printer it starts with; empty after "model?"
  uint16_t index = 254;          // 254: no known model
};

// False when the start names no known model.
bool ModelOfStart(const StartArguments& args, StartModel* out);
