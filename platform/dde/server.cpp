// The server side: each instance that registers a service listens on a
// socket of its own in the root's DDE folder and names it in the service
// table. A listener thread reads the conversations' frames and hands each
// to the instance's thread through a hidden window, where the callback
// runs; it writes the callback's answer back. Each of its waits has a
// bound, so one client that stops reading or sending only loses its own
// conversation.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <random>

#include "platform/dde/internal.h"
#include "platform/dde/wire.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/win/clock.h"
#include "platform/win/text.h"

namespace dde::detail {

struct ServerConv {
  int fd = -1;
  DWORD partner_pid = 0;  // from the socket's peer credentials
  bool connected = false;
  HSZ service = nullptr, topic = nullptr;
};

namespace {

// The conversation whose callback runs on this thread, and its partner.
thread_local HCONV t_conv = nullptr;
thread_local DWORD t_partner_pid = 0;

constexpr char16_t kClass[] = u"BrevantDdeServer";
constexpr ui::UINT kRunPending = ui::WM_USER + 0x3DE;
// How long an ending server waits for its listener.
constexpr uint32_t kStopMs = 2 * ui::kSendTimeoutMs;

ui::LRESULT ServerProc(ui::HWND hwnd, ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam) {
  if (msg != kRunPending) return ui::DefWindowProcW(hwnd, msg, wparam, lparam);
  auto inst = FindInstance(static_cast<DWORD>(wparam));
  if (!inst) return 0;
  std::shared_ptr<Pending> p;
  {
    std::lock_guard<std::mutex> l(inst->m);
    auto it = inst->pending.find(static_cast<uint32_t>(lparam));
    if (it == inst->pending.end()) return 0;
    p = it->second;
  }
  p->work();
  return 1;
}

void RegisterClassOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    ui::WNDCLASSW wc{};
    wc.lpfnWndProc = ServerProc;
    wc.lpszClassName = kClass;
    ui::RegisterClassW(&wc);
  });
}

// Runs work on the instance's thread; false when that thread did not take
// it in time.
bool OnInstanceThread(Instance& inst, std::function<void()> work) {
  auto p = std::make_shared<Pending>();
  p->work = std::move(work);
  uint32_t id;
  ui::HWND window;
  {
    std::lock_guard<std::mutex> l(inst.m);
    id = inst.next_pending++;
    inst.pending[id] = p;
    window = inst.window;
  }
  ui::UINT_PTR done = 0;
  ui::SendMessageTimeoutW(window, kRunPending, inst.id, static_cast<ui::LPARAM>(id), ui::SMTO_NORMAL,
                          ui::kSendTimeoutMs, &done);
  std::lock_guard<std::mutex> l(inst.m);
  inst.pending.erase(id);
  return done != 0;
}

HDDEDATA Call(Instance& inst, UINT type, UINT fmt, ServerConv* conv, DWORD partner_pid, HSZ a, HSZ b,
              HDDEDATA data) {
  // The work holds its own copies: the instance's thread may still run it
  // after a send that ran out of time has given up.
  auto r = std::make_shared<HDDEDATA>(nullptr);
  PFNCALLBACK cb = inst.callback;
  HCONV hconv = reinterpret_cast<HCONV>(conv);
  auto work = [=] {
    HCONV outer_conv = t_conv;
    DWORD outer_pid = t_partner_pid;
    t_conv = hconv, t_partner_pid = partner_pid;
    *r = cb(type, fmt, hconv, a, b, data, 0, 0);
    t_conv = outer_conv, t_partner_pid = outer_pid;
  };
  if (!OnInstanceThread(inst, work)) return nullptr;
  return *r;
}

std::u16string Text(const std::string& utf8) { return win::FromUtf8(utf8); }

// False when the client took nothing for the send's bound.
bool Answer(int fd, uint32_t id, int32_t status, std::vector<uint8_t> data = {}) {
  return wire::SendAnswer(fd, wire::Answer{id, status, std::move(data)});
}

bool Offers(Instance& inst, const std::u16string& service) {
  std::lock_guard<std::mutex> l(inst.m);
  for (const auto& s : inst.services)
    if (win::EqualsNoCase(s, service)) return true;
  return false;
}

// One frame of a conversation; false ends the conversation, also when its
// answer could not be delivered.
bool Handle(Instance& inst, ServerConv& conv, wire::Frame& f) {
  if (f.kind == wire::kConnect) {
    if (conv.connected) return false;
    std::u16string service = Text(std::string(f.data.begin(), f.data.end()));
    std::u16string topic = Text(f.item);
    if (!Offers(inst, service) || topic.empty()) {
      Answer(conv.fd, f.id, wire::kRefused);
      return false;
    }
    conv.service = Intern(service), conv.topic = Intern(topic);
    bool ok = Call(inst, XTYP_CONNECT, 0, nullptr, conv.partner_pid, conv.topic, conv.service, nullptr) != nullptr;
    if (!Answer(conv.fd, f.id, ok ? wire::kAccepted : wire::kRefused) || !ok) return false;
    conv.connected = true;
    if (!(inst.flags & CBF_SKIP_CONNECT_CONFIRMS))
      Call(inst, XTYP_CONNECT_CONFIRM, 0, &conv, conv.partner_pid, conv.topic, conv.service, nullptr);
    return true;
  }
  if (!conv.connected) return false;
  HSZ item = f.item.empty() ? nullptr : Intern(Text(f.item));
  UINT type = f.kind == wire::kExecute ? XTYP_EXECUTE : f.kind == wire::kPoke ? XTYP_POKE : XTYP_REQUEST;
  bool delivered;
  if (f.kind != wire::kExecute && f.kind != wire::kPoke && f.kind != wire::kRequest) {
    delivered = Answer(conv.fd, f.id, wire::kRefused);
  } else if (type == XTYP_REQUEST) {
    HDDEDATA r = Call(inst, type, f.fmt, &conv, conv.partner_pid, conv.topic, item, nullptr);
    std::vector<uint8_t> bytes;
    bool ok = r && TakeData(r, &bytes);
    delivered = Answer(conv.fd, f.id, ok ? wire::kAccepted : wire::kRefused, std::move(bytes));
  } else {
    HDDEDATA in = MakeData(std::move(f.data), item, f.fmt);
    auto r = reinterpret_cast<uintptr_t>(Call(inst, type, f.fmt, &conv, conv.partner_pid, conv.topic, item, in));
    TakeData(in, nullptr);
    delivered =
        Answer(conv.fd, f.id, (r & DDE_FACK) ? wire::kAccepted : (r & DDE_FBUSY) ? wire::kBusy : wire::kRefused);
  }
  if (item) Release(item);
  return delivered;
}

void End(Instance& inst, ServerConv& conv) {
  if (conv.connected && !inst.stopping && !(inst.flags & CBF_SKIP_DISCONNECTS))
    Call(inst, XTYP_DISCONNECT, 0, &conv, conv.partner_pid, nullptr, nullptr, nullptr);
  if (conv.service) Release(conv.service);
  if (conv.topic) Release(conv.topic);
  ::close(conv.fd);
}

void ListenLoop(std::shared_ptr<Instance> inst) {
  std::vector<std::unique_ptr<ServerConv>> convs;
  while (!inst->stopping) {
    std::vector<pollfd> pf = {{inst->listen_fd, POLLIN, 0}, {inst->wake[0], POLLIN, 0}};
    for (auto& c : convs) pf.push_back({c->fd, POLLIN, 0});
    if (::poll(pf.data(), pf.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (pf[1].revents) break;
    if (pf[0].revents & POLLIN) {
      int fd = ::accept4(inst->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && wire::PeerIsSameUser(fd)) {
        auto c = std::make_unique<ServerConv>();
        c->fd = fd;
        c->partner_pid = wire::PeerProcessId(fd);
        convs.push_back(std::move(c));
      } else if (fd >= 0) {
        ::close(fd);
      }
    }
    for (size_t k = 2; k < pf.size(); ++k) {
      if (!pf[k].revents) continue;
      ServerConv& c = *convs[k - 2];
      wire::Frame f;
      if (!wire::ReadFrame(c.fd, &f) || !Handle(*inst, c, f)) {
        End(*inst, c);
        c.fd = -1;
      }
    }
    std::erase_if(convs, [](const auto& c) { return c->fd < 0; });
  }
  for (auto& c : convs) End(*inst, *c);
  std::lock_guard<std::mutex> l(inst->m);
  inst->listener_done = true;
  if (inst->orphaned) ::close(inst->listen_fd), ::close(inst->wake[0]);
}

bool StartLocked(const std::shared_ptr<Instance>& inst) {
  if (inst->listen_fd >= 0) return true;
  RegisterClassOnce();
  inst->window = ui::CreateWindowExW(0, kClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!inst->window) return false;
  // Never the name of an earlier server, whose process id may come again:
  // an entry of the service table names one server only.
  std::random_device random;
  inst->socket = std::to_string(::getpid()) + "-" + std::to_string(inst->id) + "-" + std::to_string(random()) + ".sock";
  inst->listen_fd = wire::Listen(wire::DdeDir() / inst->socket);
  if (inst->listen_fd < 0 || ::pipe2(inst->wake, O_CLOEXEC) != 0) {
    if (inst->listen_fd >= 0) ::close(inst->listen_fd), ::unlink((wire::DdeDir() / inst->socket).c_str());
    inst->listen_fd = -1;
    ui::DestroyWindow(inst->window);
    inst->window = nullptr;
    return false;
  }
  inst->listener = std::thread(ListenLoop, inst);
  return true;
}

}  // namespace

DWORD PartnerProcessId(HCONV conv) { return conv == t_conv ? t_partner_pid : 0; }

bool RegisterService(const std::shared_ptr<Instance>& inst, const std::u16string& service) {
  {
    std::lock_guard<std::mutex> l(inst->m);
    if (!StartLocked(inst)) return false;
  }
  if (!wire::AddService(inst->socket, service)) return false;
  std::lock_guard<std::mutex> l(inst->m);
  for (const auto& s : inst->services)
    if (win::EqualsNoCase(s, service)) return true;
  inst->services.push_back(service);
  return true;
}

void UnregisterService(const std::shared_ptr<Instance>& inst, const std::u16string* service) {
  std::string socket;
  {
    std::lock_guard<std::mutex> l(inst->m);
    if (inst->socket.empty()) return;
    socket = inst->socket;
    std::erase_if(inst->services, [&](const auto& s) { return !service || win::EqualsNoCase(s, *service); });
  }
  wire::RemoveServices(socket, service);
}

void StopServer(const std::shared_ptr<Instance>& inst) {
  UnregisterService(inst, nullptr);
  if (!inst->listener.joinable()) return;
  inst->stopping = true;
  char b = 1;
  (void)!::write(inst->wake[1], &b, 1);
  // The listener may be waiting for this thread to run a callback. Its
  // other waits are bounded well within this one.
  const win::Deadline deadline(kStopMs);
  while (!inst->listener_done && !deadline.Passed()) {
    PumpSent();
    ::poll(nullptr, 0, 1);
  }
  bool done;
  {
    std::lock_guard<std::mutex> l(inst->m);
    done = inst->listener_done;
    inst->orphaned = !done;
  }
  if (done) {
    inst->listener.join();
    ::close(inst->listen_fd), ::close(inst->wake[0]);
    inst->listen_fd = -1;
  } else {
    inst->listener.detach();  // it closes its own descriptors when it ends
  }
  ::close(inst->wake[1]);  // a listener still running sees its wake-up hang up
  ::unlink((wire::DdeDir() / inst->socket).c_str());
  ui::DestroyWindow(inst->window);
  inst->window = nullptr;
}

}  // namespace dde::detail
