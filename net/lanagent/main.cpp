// lanagent [SERVICE]: the hidden network agent, started by the network
// client library with its DDE service name.
#include <cstdio>
#include <string>

#include "net/lanagent/agent.h"
#include "platform/win/command_line.h"
#include "platform/win/root.h"

int main(int argc, char** argv) {
  CLI::App app{"The hidden network agent: does the NetBIOS work of the status monitors of this computer.",
               "lanagent"};
  std::string service;
  app.add_option("SERVICE", service, "the DDE service name it serves (its window is named \"NetDaemon\" without one)");
  app.footer("Exit codes: 0 when it ended (no status monitor uses it any more, or its window was closed), 1 when\n"
             "the runtime root is refused or the service cannot be registered, 2 for a command line it does not\n"
             "take.");
  // A status of 0 or more is the exit code of a command line that ends here; a negative one lets
  // the start go on.
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  // Checked before the agent exists, so a refused root leaves nothing registered that would have
  // to be undone.
  if (!win::RequireSafeRoot("lanagent")) return 1;
  lanagent::Agent agent(service, nullptr);
  if (!agent.Start()) {
    std::fprintf(stderr, "lanagent: service \"%s\": another agent of that name runs, or the service cannot be "
                         "registered\n", service.c_str());
    return 1;
  }
  // Run's result becomes the exit code, so it has to keep to the codes listed in the footer.
  return agent.Run();
}
