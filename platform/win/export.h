#pragma once
// Symbols of the platform stand-in that other modules call.
#define WIN_API __attribute__((visibility("default")))
