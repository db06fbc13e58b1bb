# DIB headers, palettes and RLE data recorded through RBStretchDIBits into
# a render-list store; RENDPIPE is compiled into the target so that it is
# instrumented.
file(GLOB FUZZ_DIB_RENDPIPE_SOURCES ${PROJECT_SOURCE_DIR}/render/*.cpp)
brevant_fuzzer(fuzz_dib_record
  SOURCES fuzz_dib_record.cpp ${FUZZ_DIB_RENDPIPE_SOURCES}
  LINKS prncore comsvc platform_win platform_ui)
if(TARGET upscutil)
  target_link_libraries(fuzz_dib_record PRIVATE upscutil)
  target_compile_definitions(fuzz_dib_record PRIVATE RENDPIPE_HAVE_UPSCUTIL)
endif()
