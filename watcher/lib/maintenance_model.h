#pragma once
// The model facts of the maintenance sequences, from what the status
// monitor read of its model at start.
#include "watcher/lib/maintenance.h"

struct MonitorState;

// The printer-resource file and items, the model's name and index, and the
// three-group pen alignment of the start printer's capabilities.
MaintenanceModel SequenceModel(const MonitorState& state);
