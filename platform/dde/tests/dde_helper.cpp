// A DDE server in a process of its own, for the tests.
//   serve READYFILE LOGFILE SERVICE...   registers the services, writes its process id to READYFILE and
//                                        logs every transaction to LOGFILE, one line each:
//                                        "connect SERVICE TOPIC", "execute TOPIC DATA",
//                                        "poke TOPIC ITEM DATA", "request TOPIC ITEM",
//                                        "disconnect"; a request answers "re:ITEM";
//                                        topic "Refuse" is refused; ends after 60 s
//   PAGE                                 (started as a browser on a page) serves "IEXPLORE"
//                                        with the log "browser.log" in the runtime root and
//                                        logs "page PAGE" first
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dde/dde.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

using namespace dde;

namespace {

DWORD g_inst = 0;
std::string g_log;

std::string Str(HSZ h) {
  char b[1100] = {};
  DdeQueryStringA(g_inst, h, b, sizeof b, CP_WINANSI);
  return b;
}

std::string Bytes(HDDEDATA d) {
  DWORD n = 0;
  BYTE* p = DdeAccessData(d, &n);
  std::string s(reinterpret_cast<const char*>(p), n);
  DdeUnaccessData(d);
  if (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

void Log(const std::string& line) {
  std::ofstream(g_log, std::ios::app) << line << "\n";
}

HDDEDATA Callback(UINT type, UINT fmt, HCONV, HSZ a, HSZ b, HDDEDATA data, ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      if (Str(a) == "Refuse") return nullptr;
      Log("connect " + Str(b) + " " + Str(a));
      return reinterpret_cast<HDDEDATA>(1);
    case XTYP_EXECUTE: Log("execute " + Str(a) + " " + Bytes(data)); return reinterpret_cast<HDDEDATA>(DDE_FACK);
    case XTYP_POKE:
      Log("poke " + Str(a) + " " + Str(b) + " " + Bytes(data));
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    case XTYP_REQUEST: {
      Log("request " + Str(a) + " " + Str(b));
      std::string answer = "re:" + Str(b);
      return DdeCreateDataHandle(g_inst, reinterpret_cast<const BYTE*>(answer.c_str()),
                                 static_cast<DWORD>(answer.size() + 1), 0, b, fmt, 0);
    }
    case XTYP_DISCONNECT: Log("disconnect"); return nullptr;
    default: return nullptr;
  }
}

int Serve(const std::string& ready, const std::vector<std::string>& services) {
  if (DdeInitializeW(&g_inst, Callback, CBF_SKIP_CONNECT_CONFIRMS, 0) != DMLERR_NO_ERROR) return 2;
  for (const auto& s : services) {
    HSZ h = DdeCreateStringHandleA(g_inst, s.c_str(), CP_WINANSI);
    if (!DdeNameService(g_inst, h, nullptr, DNS_REGISTER)) return 3;
  }
  std::ofstream(ready) << ::getpid() << "\n";
  ui::SetTimer(nullptr, 1, 60000, nullptr);
  ui::MSG m;
  while (ui::GetMessageW(&m, nullptr, 0, 0)) {
    if (m.message == ui::WM_TIMER && !m.hwnd) break;
    ui::DispatchMessageW(&m);
  }
  DdeUninitialize(g_inst);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "serve") == 0) {
    g_log = argv[3];
    return Serve(argv[2], std::vector<std::string>(argv + 4, argv + argc));
  }
  if (argc == 2) {
    auto root = win::RuntimeRoot();
    g_log = (root / "browser.log").string();
    Log(std::string("page ") + argv[1]);
    return Serve((root / "browser.ready").string(), {"IEXPLORE"});
  }
  return 1;
}
