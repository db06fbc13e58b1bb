# Arbitrary band lists and objects played by the executor into bands of
# every internal format; RENDPIPE is compiled into the target so that it is
# instrumented.
file(GLOB FUZZ_LIST_RENDPIPE_SOURCES ${PROJECT_SOURCE_DIR}/render/*.cpp)
brevant_fuzzer(fuzz_render_list
  SOURCES fuzz_render_list.cpp ${FUZZ_LIST_RENDPIPE_SOURCES}
  LINKS prncore comsvc platform_win platform_ui)
if(TARGET upscutil)
  target_link_libraries(fuzz_render_list PRIVATE upscutil)
  target_compile_definitions(fuzz_render_list PRIVATE RENDPIPE_HAVE_UPSCUTIL)
endif()
