#pragma once
// Symbols DLGSVC gives other modules.
#define DLGSVC_API __attribute__((visibility("default")))
