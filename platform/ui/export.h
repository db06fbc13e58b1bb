#pragma once
// Symbols of the user-interface stand-in that other modules call.
#define UI_API __attribute__((visibility("default")))
