# The code a page runs through, optimised whatever the build type: the
# halftoning, the band renderers (RENDPIPE and RASTX), the engine with its
# sweep code, the simulated printer, the PNG writer of its pages and the
# demo's page making. `make demo` and `make test` use the default build
# type, and the page's road is then
# as fast as in a Release build; the rest of the system keeps the build
# type's flags, and so do its debug info and asserts.
#
# The sanitized and fuzz builds keep their own flags (what CI builds), so
# nothing here adds to their compile time.
#
# Included after every folder has made its targets.
set(BREVANT_FULL_SPEED_TARGETS
  dotscrn_core dotscrn
  rendpipe_core rendpipe
  rastx_core rastx
  prncore prncommon
  platform_printer platform_png
  demo_road)

if(NOT BREVANT_SANITIZE AND NOT BREVANT_FUZZ)
  foreach(target IN LISTS BREVANT_FULL_SPEED_TARGETS)
    if(TARGET ${target})
      # Later than the build type's -O, so it wins.
      target_compile_options(${target} PRIVATE -O3)
    endif()
  endforeach()
endif()
