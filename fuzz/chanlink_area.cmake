# CHANLINK's records in its shared areas as other processes leave them; the
# printer's side is compiled in as for fuzz_chanlink_poll.
brevant_fuzzer(fuzz_chanlink_area SOURCES fuzz_chanlink_area.cpp ${PROJECT_SOURCE_DIR}/platform/printer/mlc_peripheral.cpp
  LINKS chanlink_core)
