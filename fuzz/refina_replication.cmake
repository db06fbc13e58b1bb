# Replication detection and reduction, compiled in so that the fuzzer sees
# their branches.
brevant_fuzzer(fuzz_refina_replication
  SOURCES fuzz_refina_replication.cpp ${PROJECT_SOURCE_DIR}/plugins/upscutil/replication.cpp
  LINKS comsvc platform_win)
