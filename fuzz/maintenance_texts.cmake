# The status monitor's reading of a device ID and the control task's
# command line; their sources are compiled in to be instrumented.
brevant_fuzzer(fuzz_maintenance_texts SOURCES fuzz_maintenance_texts.cpp
  ${PROJECT_SOURCE_DIR}/watcher/lib/device_id_text.cpp ${PROJECT_SOURCE_DIR}/tools/watchtsk/lib/task_fields.cpp)
