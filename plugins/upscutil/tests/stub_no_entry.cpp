// A module named like a synthesis module that lacks every entry.
extern "C" __attribute__((visibility("default"))) int NotTheEntry() { return 0; }
