#pragma once
// What the status monitor was started for, from its command line: the
// program name and one argument, "port,printer[,code]", "model?,MODEL",
// "KillAll" or nothing.
#include <cstdint>
#include <string>
#include <string_view>

struct StartArguments {
  static constexpr size_t kCommandLineChars = 512;
  static constexpr size_t kArgumentChars = 256;
  static constexpr int32_t kPreviewCode = -1;
  static constexpr int32_t kNoCode = 168;

  std::u16string argument;  // as given, cut to 256 characters
  bool killAll = false;
  std::u16string port;     // without its trailing ':' unless it begins with two backslashes
  std::u16string printer;  // or the model itself after "model?"
  bool modelGiven = false;
  int32_t code = kPreviewCode;  // -1 without an argument, 168 when none is given
};

// The argument is the text after the first blank that follows "WATCHER"
// (found without case) in the command line, taken as given; empty when
// the name or a text after it is missing.
std::u16string ArgumentOfCommandLine(std::u16string_view command_line);

// Splits the argument at its commas: the port before the first, the code
// after the last when there are three or more tokens and it is a decimal
// number (else the code is missing and the printer keeps that text, so a
// printer name with a comma stays whole), the printer between.
StartArguments ParseStartArgument(std::u16string_view argument);
