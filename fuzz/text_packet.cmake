# Kernel text packets read by the NT text path's packet reader, compiled
# into the target so that it is instrumented.
brevant_fuzzer(fuzz_text_packet
  SOURCES fuzz_text_packet.cpp ${PROJECT_SOURCE_DIR}/render/nt_text_packet.cpp)
