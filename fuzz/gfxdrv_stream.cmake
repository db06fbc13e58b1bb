# The playback driver's reassembly of packet groups and its bounded group
# reads, compiled into the target so that they are instrumented.
brevant_fuzzer(fuzz_gfxdrv_stream SOURCES fuzz_gfxdrv_stream.cpp ${PROJECT_SOURCE_DIR}/gfxdrv/packet_group.cpp)
