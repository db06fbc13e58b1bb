brevant_fuzzer(fuzz_printer_pages
  SOURCES fuzz_printer_pages.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/command_stream.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/command_text.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/page_builder.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/row_memory.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/sweep_command.cpp
    ${PROJECT_SOURCE_DIR}/platform/printer/sweep_columns.cpp
  LINKS platform_win)
