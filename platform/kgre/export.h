#pragma once
// Symbols of the graphics-engine stand-in that the kernel module and the
// tests call.
#define KGRE_API __attribute__((visibility("default")))
