# The code a page runs through, optimised whatever the build type: the
# halftoning, the band renderers (RENDPIPE and RASTX), the engine with its
# sweep code, the simulated printer, the PNG writer of its pages and the
# demo's page making. `make demo` and `make test` use the default build
# type, and the page's road is then
# as fast as in a Release build; the rest of the system keeps the build
# type's flags, and so do its debug info and asserts.
#
# The sanitized and fuzz builds keep their own flags (what CI builds), but
# for the byte loops that draw and write every page picture the simulated
# printer and the demo make: at -O1 under the sanitizers they run six times
# slower than here and are most of what the tests' jobs cost; at -O3 they
# run on whole vectors, each access still checked. Three sources, little
# compile time.
#
# Included after every folder has made its targets.
set(BREVANT_FULL_SPEED_TARGETS
  dotscrn_core dotscrn
  rendpipe_core rendpipe
  rastx_core rastx
  prncore prncommon
  platform_printer platform_png
  demo_road)

if(BREVANT_SANITIZE)
  set(printer_dir ${PROJECT_SOURCE_DIR}/platform/printer)
  set(png_dir ${PROJECT_SOURCE_DIR}/platform/png)
  set_source_files_properties(${printer_dir}/page_png.cpp ${printer_dir}/page_builder.cpp DIRECTORY ${printer_dir}
    PROPERTIES COMPILE_OPTIONS -O3)
  set_source_files_properties(${png_dir}/png_writer.cpp DIRECTORY ${png_dir} PROPERTIES COMPILE_OPTIONS -O3)
endif()

if(NOT BREVANT_SANITIZE AND NOT BREVANT_FUZZ)
  foreach(target IN LISTS BREVANT_FULL_SPEED_TARGETS)
    if(TARGET ${target})
      # Later than the build type's -O, so it wins.
      target_compile_options(${target} PRIVATE -O3)
    endif()
  endforeach()
endif()
