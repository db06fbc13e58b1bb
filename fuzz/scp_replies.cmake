brevant_fuzzer(fuzz_scp_replies SOURCES fuzz_scp_replies.cpp ${PROJECT_SOURCE_DIR}/engine/device/scp_packet.cpp)
