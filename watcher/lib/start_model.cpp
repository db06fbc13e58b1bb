/*
 * Works out which model a start is for, with printer and port where one is meant, and lets the
 * monitor's index lookup decide the result.
 */
#include "watcher/lib/start_model.h"

#include "engine/common/model_name.h"
#include "monitor/monitor.h"
#include "watcher/lib/monitor_state.h"
#include "watcher/printers/installed_printers.h"

bool ModelOfStart(const StartArguments& args, StartModel* out) {
  *out = StartModel{};
  if (args.argument.empty()) {
    PrinterChoice choice;
    // The result stays as reset above, with index at its default 254.
    if (!ChooseInstalledPrinter(&choice)) return false;
    *out = {choice.model, choice.printer, choice.port};
  } else if (args.modelGiven) {
    out->model = args.printer;
  } else {
    char16_t model[128] = {};
    ModelNameOfPrinter(args.printer.c_str(), model, sizeof model);
    *out = {model, args.printer, args.port};
  }
  out->index = Monitor::MonGetPrinterIndexAndCVC(out->model.c_str(), nullptr, 0);
  return out->index != kUnknownModel;
}
