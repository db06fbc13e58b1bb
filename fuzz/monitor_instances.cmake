# The status monitors' shared instance area; its code is compiled into the
# target so that it is instrumented.
brevant_fuzzer(fuzz_monitor_instances SOURCES fuzz_monitor_instances.cpp
  ${PROJECT_SOURCE_DIR}/watcher/lib/instance_table.cpp LINKS comsvc platform_win)
