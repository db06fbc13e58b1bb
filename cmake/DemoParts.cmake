# `demo_parts`: what `make demo` builds, so that a first demo does not wait
# for the test programs. A demo job loads libraries and resource modules and
# starts programs from the printer-driver directory, and the demo script
# runs the host tools, so the target takes every library, program and data
# file that lands in build/drivers/ or build/host/ (the libraries compiled
# into them come with them); the test programs, their helpers and their
# data stay for `make test`, which builds everything.
#
# Included after every folder has made its targets.
function(brevant_demo_parts)
  set(parts)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    # A tests folder holds only what the tests need.
    if(dir MATCHES "/tests(/|$)")
      continue()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      get_target_property(aside ${target} EXCLUDE_FROM_ALL)
      if(aside)
        continue()
      endif()
      if(type STREQUAL "EXECUTABLE")
        get_target_property(out ${target} RUNTIME_OUTPUT_DIRECTORY)
      elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        get_target_property(out ${target} LIBRARY_OUTPUT_DIRECTORY)
      elseif(type STREQUAL "UTILITY")
        # Resource modules and capability files, made into the directory.
        set(out ${BREVANT_DRIVERS_DIR})
      else()
        continue()
      endif()
      if(out STREQUAL BREVANT_DRIVERS_DIR OR out STREQUAL "${CMAKE_BINARY_DIR}/host")
        list(APPEND parts ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(demo_parts)
  add_dependencies(demo_parts ${parts})
endfunction()
