# The render-list store and its memory layer, compiled into the target so
# that they are instrumented.
file(GLOB FUZZ_RENDPIPE_SOURCES ${PROJECT_SOURCE_DIR}/render/*.cpp)
brevant_fuzzer(fuzz_render_store
  SOURCES fuzz_render_store.cpp ${FUZZ_RENDPIPE_SOURCES}
  LINKS prncore comsvc platform_win platform_ui)
