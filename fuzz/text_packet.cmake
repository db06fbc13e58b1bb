# Kernel text packets through RBNTTextOut with the test font; RENDPIPE is
# compiled into the target so that the packet reader and the text path are
# instrumented.
file(GLOB FUZZ_TEXT_RENDPIPE_SOURCES ${PROJECT_SOURCE_DIR}/render/*.cpp)
brevant_fuzzer(fuzz_text_packet
  SOURCES fuzz_text_packet.cpp ${FUZZ_TEXT_RENDPIPE_SOURCES}
  LINKS prncore comsvc platform_win platform_ui)
target_compile_definitions(fuzz_text_packet PRIVATE
  BREVANT_TEST_BDF="${PROJECT_SOURCE_DIR}/render/tests/data/brevant_test.bdf")
if(TARGET upscutil)
  target_link_libraries(fuzz_text_packet PRIVATE upscutil)
  target_compile_definitions(fuzz_text_packet PRIVATE RENDPIPE_HAVE_UPSCUTIL)
endif()
