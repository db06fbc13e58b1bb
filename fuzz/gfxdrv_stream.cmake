# The playback driver's reassembly of packet groups, its bounded group
# reads, the packet players and the drawing-call mapping, compiled into the
# target so that they are instrumented; the rest of the driver is linked.
set(GFXDRV_FUZZED packet_group packet_readers players map_convert map_lines map_surface map_blt map_paths map_objects
  text_players testing/drawing_switch)
list(TRANSFORM GFXDRV_FUZZED PREPEND ${PROJECT_SOURCE_DIR}/gfxdrv/)
list(TRANSFORM GFXDRV_FUZZED APPEND .cpp)
brevant_fuzzer(fuzz_gfxdrv_stream SOURCES fuzz_gfxdrv_stream.cpp ${GFXDRV_FUZZED} LINKS gfxdrv_core)
