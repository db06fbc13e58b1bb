#pragma once
#include "engine/device/machine_parameters.h"
#include "engine/prncore_api.h"

class MachineState;

// Each builds its machine in the parameters' arena and answers its first
// state.
PRNCORE_API MachineState* BuildQuickMachine(const MachineParameters& p);
