#include "watcher/lib/earlier_starts.h"

#include <unistd.h>

#include <string>

#include "platform/win/root.h"
#include "platform/win/text.h"
#include "watcher/lib/start_model.h"

bool EarlierStartComing(const win::ProcessStart& me, uint16_t model) {
  const uint32_t parent = static_cast<uint32_t>(::getppid());
  const auto parents_program = win::ProgramOf(parent);
  const auto own_program = win::ProgramOf(me.pid);
  for (const win::ProcessStart& other : win::ChildrenOf(parent)) {
    if (!win::StartedBefore(other, me) || win::MsBefore(other, me) > kEarlierStartWindowMs) continue;
    const auto program = win::ProgramOf(other.pid);
    const auto words = win::ArgumentsOf(other.pid);
    // Forked and its program not begun, or in the midst of beginning it
    // (neither its program nor its arguments to be seen yet): it may be
    // this program.
    if (!program || words.empty() || program == parents_program) {
      if (win::StillRuns(other)) return true;
      continue;
    }
    if (program != own_program || !win::OnThisRuntimeRoot(other.pid)) continue;
    // Its argument as the program takes it: the words after its name, one text.
    std::string argument;
    for (size_t i = 1; i < words.size(); ++i) argument += (i > 1 ? " " : "") + words[i];
    const StartArguments args = ParseStartArgument(win::FromUtf8(argument));
    StartModel its;
    if (!args.killAll && ModelOfStart(args, &its) && its.index == model) return true;
  }
  return false;
}
