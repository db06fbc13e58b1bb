#pragma once
// IEEE 1284 modes of a port handle, the digital-filter start sequence and
// the registry values PORTLINK keeps for the language monitor.
#include <array>
#include <cstdint>

#include "io/portlink/library.h"

namespace portlink {

inline constexpr uint32_t kModeCompat = 2, kModeNibble = 4, kModeEcp = 6, kModeSwEcp = 8, kModeSlippyB = 10,
                          kModeEcpFrame = 11;

// The operand of the start sequence's second command: ten digits, a point
// and one digit, as the printer's command set defines it.
inline constexpr char kFilterOperand[] = "0000000600.0";
static_assert(sizeof kFilterOperand - 1 == 12);

// The 45-byte sequence that switches the printer's digital filter on.
std::array<uint8_t, 45> FilterStartSequence();

int CVSetInputMode(par::Handle h, uint32_t mode);
int CVSetOutputMode(par::Handle h, uint32_t mode);
// The filter sequence first when this process's DigitalFilterEnable is set,
// then the two modes.
int SetPort(Library& lib, par::Handle h, uint32_t input_mode, uint32_t output_mode);

int UpdateParametersFromRegistry(Library& lib, const std::u16string& path);
// Writes "CurrentBidiMode" under the remembered path; nothing without one.
int SetParametersInRegistry(Library& lib, uint32_t value);

// One device-control request; the output is zeroed over its size first.
int GetPrinterDataFromPort(par::Handle h, uint32_t code, const void* in, uint32_t in_size, void* out,
                           uint32_t out_size, uint32_t* returned);
// 0 for "cannot be converted", else 1, 2 or 4.
int EscapeCommFunction(Library& lib, par::Handle h, uint32_t function, void* input, void* output);

}  // namespace portlink
