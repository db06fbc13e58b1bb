#pragma once
// Symbols of the parallel-port stand-in that other modules call.
#define PARPORT_API __attribute__((visibility("default")))
