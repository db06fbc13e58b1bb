// A renderer module without its capability entry.
extern "C" __attribute__((visibility("default"))) int RPNothingHere() { return 0; }
