#pragma once
// Symbols of the NetBIOS stand-in that other modules call.
#define NB_API __attribute__((visibility("default")))
