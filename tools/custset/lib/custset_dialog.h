#pragma once
// CUSTSET's dialogs: the option list (121), the note shown as it opens
// (120) and the log-off question (122), all templates of RESPACK.
#include <cstdint>
#include <string>
#include <string_view>

// The program: builds the offered options from "APPRULES.CFG" in the
// printer-driver directory and shows the option list, or applies the
// option code given as `argument` and ends. Answers the exit code.
int RunCustset(std::u16string_view argument);
