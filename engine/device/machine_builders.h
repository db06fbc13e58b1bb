#pragma once
#include "engine/device/machine_parameters.h"
#include "engine/prncore_api.h"

class MachineState;

// Each builds its machine in the parameters' arena and answers its first
// state.
PRNCORE_API MachineState* BuildQuickMachine(const MachineParameters& p);
PRNCORE_API MachineState* BuildNormalMachine(const MachineParameters& p);
PRNCORE_API MachineState* BuildNormalOnePassMachine(const MachineParameters& p);
PRNCORE_API MachineState* BuildThreePassMachine(const MachineParameters& p);
PRNCORE_API MachineState* BuildFineMachine(const MachineParameters& p);
PRNCORE_API MachineState* BuildFourPassMachine(const MachineParameters& p);
