/*
 * Runs NetBIOS datagram commands over UDP sockets on the loopback address, with a shared folder
 * listing the ports of the adapters. Submit runs a synchronous command on the caller's thread and
 * queues an asynchronous one for the service thread; both go through Run and finish in Complete.
 * Receives wait in waiting_ until Deliver matches a datagram to them. The queues, names and fault
 * settings are shared under m_, and a pipe wakes the service thread from its poll.
 */
#include "platform/netbios/adapter.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/netbios/lan.h"
#include "platform/win/clock.h"

namespace nb::detail {

namespace {

// Release order lets a thread that reads the field with acquire also see the results written
// before it.
void StoreRelease(UCHAR& field, UCHAR v) { std::atomic_ref<UCHAR>(field).store(v, std::memory_order_release); }

sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// Never destroyed: the service thread may run until the process ends.
Adapter* g_adapter = nullptr;

}  // namespace

Adapter& Adapter::Get() {
  static std::once_flag once;
  std::call_once(once, [] { g_adapter = new Adapter; });
  return *g_adapter;
}

// Submit calls this with m_ held. With the socket open and the folder unchanged it does nothing;
// otherwise it takes the old socket down and opens a new one.
void Adapter::Bind() {
  std::filesystem::path folder = lan::Folder();
  if (fd_ >= 0 && folder == folder_) return;
  // The thread polls fd_, so it has to end before the descriptor is closed.
  StopThread();
  if (fd_ >= 0) {
    // The entry goes before the socket, for the same reason as at exit.
    lan::Delist(folder_, port_);
    ::close(fd_);
    fd_ = -1, port_ = 0;
  }
  known_.clear();
  folder_ = folder;
  // Without a folder fd_ stays -1 and commands are answered with NRC_SYSTEM.
  if (folder.empty()) return;
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Port 0 lets the system choose, so the real port is read back before it is listed. After a
  // failure fd_ is still -1, and the next Submit tries again.
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || !lan::Enlist(folder, ntohs(a.sin_port))) {
    if (fd >= 0) ::close(fd);
    return;
  }
  fd_ = fd, port_ = ntohs(a.sin_port);
  static std::once_flag at_exit;
  std::call_once(at_exit, [] {
    // Only the entry goes at exit, so that nobody sends to a port that is
    // about to close.
    std::atexit([] {
      Adapter& ad = Get();
      std::lock_guard<std::mutex> l(ad.m_);
      if (ad.fd_ >= 0) lan::Delist(ad.folder_, ad.port_);
    });
  });
  // Started last, because the loop reads fd_ at once.
  StartThread();
}

void Adapter::StartThread() {
  // Non-blocking ends let the loop drain the pipe until it is empty and keep a writer from
  // stalling on a full one.
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
  stopping_ = false;
  thread_ = std::thread([this] { ServiceLoop(); });
}

// Called under m_; the service thread takes m_ for its work, so the lock is
// given up while it ends.
void Adapter::StopThread() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  char b = 1;
  (void)!::write(wake_[1], &b, 1);
  m_.unlock();
  thread_.join();
  m_.lock();
  ::close(wake_[0]), ::close(wake_[1]);
  // Submit and ForceCompletion take a negative wake_[1] as the sign that no service thread is
  // there.
  wake_[0] = wake_[1] = -1;
}

void Adapter::ServiceLoop() {
  for (;;) {
    pollfd pf[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // The poll runs without the lock so that callers can submit meanwhile. An interrupted poll
    // falls through with revents still zero and just makes a pass over the queue.
    if (::poll(pf, 2, -1) < 0 && errno != EINTR) return;
    std::unique_lock<std::mutex> l(m_);
    if (stopping_) return;
    char drain[64];
    // Many wake bytes may collapse into one pass, since the pass empties the whole queue.
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    // A receive already waiting has been through Run and would miss a forced code, so the oldest
    // one takes it here. Command 0 stands for any command.
    if (forced_ && (forced_->command == 0 || forced_->command == NCBDGRECV) && !waiting_.empty()) {
      NCB* n = waiting_.front();
      waiting_.pop_front();
      UCHAR code = forced_->code;
      forced_.reset();
      Complete(n, code);
    }
    while (!queue_.empty()) {
      NCB* n = queue_.front();
      queue_.pop_front();
      UCHAR code = Run(n);
      // A receive answers NRC_PENDING and now sits in waiting_; Deliver or a cancellation
      // completes it later.
      if (code != NRC_PENDING) Complete(n, code);
    }
    done_.notify_all();
    // Frames come after the queue, so a receive queued in this pass can already take one of them.
    if (pf[0].revents & POLLIN) TakeFrames();
  }
}

void Adapter::TakeFrames() {
  // The spare byte makes an overlong datagram show up as too long instead of being cut to the
  // largest valid size.
  uint8_t buf[wire::kHeaderBytes + wire::kMaxDataBytes + 1];
  for (;;) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // The socket does not block, so an empty one ends the loop here.
    if (n < 0) return;
    wire::Frame f;
    if (len != sizeof from || from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK) ||
        !PortListed(ntohs(from.sin_port)) || !wire::ParseFrame(buf, static_cast<size_t>(n), limit_, &f))
      continue;
    Deliver(f);
  }
}

// A port is taken from the adapters last listed only while its adapter is
// listed still: one that ended leaves its port to whatever binds it next.
bool Adapter::PortListed(uint16_t port) {
  auto known = [&] {
    return std::find_if(known_.begin(), known_.end(), [port](const lan::Entry& e) { return e.port == port; });
  };
  // The cached list spares a full listing for a known port. Otherwise it is read again, so a newly
  // listed adapter is heard from its first datagram.
  if (auto it = known(); it != known_.end() && lan::StillListed(folder_, *it)) return true;
  known_ = lan::Listed(folder_);
  return known() != known_.end();
}

void Adapter::Deliver(const wire::Frame& f) {
  // Frames go to every listed port, so one for a name not held here is normal and is dropped.
  const NameEntry* held = FindName(f.dest.data());
  if (!held) return;
  // The longest-waiting receive that fits wins, whether it asked for this name's number or for any
  // name.
  auto it = std::find_if(waiting_.begin(), waiting_.end(),
                         [&](NCB* n) { return n->ncb_num == held->num || n->ncb_num == kAnyName; });
  if (it == waiting_.end()) return;
  NCB* n = *it;
  waiting_.erase(it);
  // With a buffer of 100 and a datagram of 150, 100 bytes are copied, the length becomes 100 and
  // the code is NRC_INCOMP. The rest is lost, as the receive is used up. A null buffer counts as
  // length zero.
  size_t take = n->ncb_buffer ? std::min<size_t>(n->ncb_length, f.data.size()) : 0;
  if (take) std::memcpy(n->ncb_buffer, f.data.data(), take);
  n->ncb_length = static_cast<WORD>(take);
  n->ncb_num = held->num;
  std::memcpy(n->ncb_callname, f.source.data(), kNameLength);
  Complete(n, take < f.data.size() ? NRC_INCOMP : NRC_GOODRET);
}

// Runs with m_ held, so the result fields of the command have to be filled in before the call.
void Adapter::Complete(NCB* ncb, UCHAR code) {
  // ncb_retcode goes first because waiters watch ncb_cmd_cplt and read the return code once that
  // changes.
  StoreRelease(ncb->ncb_retcode, code);
  StoreRelease(ncb->ncb_cmd_cplt, code);
  done_.notify_all();
  // The completion routine of an asynchronous command runs on the service
  // thread, under the adapter's lock: it may only note or post.
  if ((ncb->ncb_command & kAsync) && ncb->ncb_post) ncb->ncb_post(ncb);
}

UCHAR Adapter::Submit(NCB* ncb) {
  std::unique_lock<std::mutex> l(m_);
  // The socket is opened on first use, and a reset also picks up a changed folder. The mask strips
  // the asynchronous bit.
  if (fd_ < 0 || (ncb->ncb_command & 0x7F) == NCBRESET) Bind();
  // An NCB given again is no longer the command it was.
  Forget(ncb);
  if (ncb->ncb_command & kAsync) {
    // Marked pending before it is queued, so that this cannot overwrite the final code.
    StoreRelease(ncb->ncb_retcode, NRC_PENDING);
    StoreRelease(ncb->ncb_cmd_cplt, NRC_PENDING);
    queue_.push_back(ncb);
    char b = 1;
    if (wake_[1] >= 0) {
      (void)!::write(wake_[1], &b, 1);
    } else {  // no service thread: the adapter is down
      queue_.pop_back();
      Complete(ncb, NRC_SYSTEM);
    }
    // This only says that the command was accepted; its outcome appears in the NCB.
    return NRC_GOODRET;
  }
  // Commands run in the order they were given: the service thread first
  // runs the asynchronous ones given before this one.
  const win::Deadline drained(win::kInfinite);
  while (!queue_.empty() && !drained.Passed()) done_.wait_for(l, std::chrono::milliseconds(10));
  UCHAR code = Run(ncb);
  if (code == NRC_PENDING) {
    // A receive waits for its datagram, at most the wait ceiling.
    const win::Deadline deadline(win::kInfinite);
    while (NcbCmdCplt(*ncb) == NRC_PENDING && !deadline.Passed())
      done_.wait_for(l, std::chrono::milliseconds(std::min(deadline.LeftMs(), 50)));
    // If the NCB is still listed, the time ran out before a datagram came. If not, it was
    // completed in the meantime and that code stands.
    if (Forget(ncb)) Complete(ncb, NRC_CMDTMO);
    return ncb->ncb_retcode;
  }
  Complete(ncb, code);
  return code;
}

// Answers whether the NCB was outstanding. Once it is removed, the service thread no longer finds
// it to complete.
bool Adapter::Forget(NCB* ncb) {
  size_t before = queue_.size() + waiting_.size();
  std::erase(queue_, ncb);
  std::erase(waiting_, ncb);
  return queue_.size() + waiting_.size() != before;
}

bool Adapter::TakeForced(UCHAR command, UCHAR* code) {
  // A forced code is used once and stays in place until a matching command comes along.
  if (!forced_ || (forced_->command != 0 && forced_->command != command)) return false;
  *code = forced_->code;
  forced_.reset();
  return true;
}

UCHAR Adapter::Run(NCB* ncb) {
  UCHAR command = ncb->ncb_command & 0x7F;
  // Checked ahead of the forced code, so a command for another adapter number does not use that
  // code up.
  if (ncb->ncb_lana_num != 0) return NRC_BRIDGE;
  UCHAR forced;
  if (TakeForced(command, &forced)) return forced;
  if (fd_ < 0 && command != NCBRESET) return NRC_SYSTEM;
  switch (command) {
    case NCBRESET: return Reset(ncb);
    case NCBADDNAME:
    case NCBADDGRNAME: return AddName(ncb);
    case NCBDELNAME: return DeleteName(ncb);
    case NCBDGSEND: return Send(ncb);
    case NCBDGRECV:
      // A receive is accepted only for a number held now or for kAnyName.
      if (ncb->ncb_num != kAnyName && !FindNum(ncb->ncb_num)) return NRC_ILLNN;
      waiting_.push_back(ncb);
      return NRC_PENDING;
    case NCBCANCEL: return Cancel(ncb);
    default: return NRC_ILLCMD;  // sessions (CALL, LISTEN ...) are not offered
  }
}

UCHAR Adapter::Reset(NCB* ncb) {
  if (fd_ < 0) return NRC_SYSTEM;
  // Waiting receives refer to names by number, so they are cancelled before the table is emptied.
  CompleteWaiting(NRC_CMDCAN);
  names_.clear();
  // The wanted table size is read from the third byte of ncb_callname when ncb_lsn is 0. Zero
  // selects the default, and larger wishes are cut to kMaxNames.
  UCHAR asked = ncb->ncb_lsn == 0 ? ncb->ncb_callname[2] : 0;
  max_names_ = asked ? std::min<size_t>(asked, kMaxNames) : kDefaultNames;
  return NRC_GOODRET;
}

void Adapter::CompleteWaiting(UCHAR code) {
  while (!waiting_.empty()) {
    NCB* n = waiting_.front();
    waiting_.pop_front();
    Complete(n, code);
  }
}

const Adapter::NameEntry* Adapter::FindName(const uint8_t* name) const {
  // All kNameLength bytes count, so padding and letter case have to match.
  for (const NameEntry& e : names_)
    if (std::memcmp(e.name.data(), name, kNameLength) == 0) return &e;
  return nullptr;
}

const Adapter::NameEntry* Adapter::FindNum(UCHAR num) const {
  for (const NameEntry& e : names_)
    if (e.num == num) return &e;
  return nullptr;
}

UCHAR Adapter::AddName(NCB* ncb) {
  if (ncb->ncb_name[0] == '*' || ncb->ncb_name[0] == 0) return NRC_NOWILD;
  // Unique and group names are treated alike, and only this adapter's own table is searched.
  if (FindName(ncb->ncb_name)) return NRC_DUPNAME;
  if (names_.size() >= max_names_) return NRC_NAMTFUL;
  // The lowest free number is taken: with 1 and 3 held, the new name gets 2.
  UCHAR num = 1;
  while (FindNum(num)) ++num;
  NameEntry e;
  std::memcpy(e.name.data(), ncb->ncb_name, kNameLength);
  e.num = num;
  names_.push_back(e);
  ncb->ncb_num = num;
  return NRC_GOODRET;
}

UCHAR Adapter::DeleteName(NCB* ncb) {
  const NameEntry* e = FindName(ncb->ncb_name);
  if (!e) return NRC_NOWILD;
  // Copied out because e points into names_, which the next line changes.
  UCHAR num = e->num;
  std::erase_if(names_, [&](const NameEntry& x) { return x.num == num; });
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // Receives for any name carry kAnyName rather than this number and keep waiting.
    if ((*it)->ncb_num == num) {
      Complete(*it, NRC_NAMERR);
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  return NRC_GOODRET;
}

UCHAR Adapter::Send(NCB* ncb) {
  const NameEntry* from = FindNum(ncb->ncb_num);
  if (!from) return NRC_ILLNN;
  if (ncb->ncb_length > limit_ || (ncb->ncb_length && !ncb->ncb_buffer)) return NRC_BUFLEN;
  wire::Frame f;
  std::memcpy(f.dest.data(), ncb->ncb_callname, kNameLength);
  f.source = from->name;
  f.data.assign(ncb->ncb_buffer, ncb->ncb_buffer + ncb->ncb_length);
  std::vector<uint8_t> bytes = wire::EncodeFrame(f);
  int copies = 1;
  // One count is spent per send, not per recipient, and dropping goes before duplicating. The
  // sender gets NRC_GOODRET either way.
  if (drop_ > 0) --drop_, copies = 0;
  else if (duplicate_ > 0) --duplicate_, copies = 2;
  // The folder is listed afresh for each send, so adapters that came or went since the last one
  // are taken into account.
  for (const lan::Entry& e : lan::Listed(folder_)) {
    sockaddr_in to = Loopback(e.port);
    for (int k = 0; k < copies; ++k)
      ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  return NRC_GOODRET;
}

UCHAR Adapter::Cancel(NCB* ncb) {
  auto* target = reinterpret_cast<NCB*>(ncb->ncb_buffer);
  if (!target || target == ncb) return NRC_CANCEL;
  // A target that is neither queued nor waiting has finished or was never given, so there is
  // nothing to cancel.
  if (!Forget(target)) return NRC_CANOCCR;
  // The target gets its code before the cancel command reports its own.
  Complete(target, NRC_CMDCAN);
  return NRC_GOODRET;
}

void Adapter::DropFrames(int n) {
  std::lock_guard<std::mutex> l(m_);
  drop_ = n;
}

void Adapter::DuplicateFrames(int n) {
  std::lock_guard<std::mutex> l(m_);
  duplicate_ = n;
}

void Adapter::ForceCompletion(UCHAR command, UCHAR code) {
  std::lock_guard<std::mutex> l(m_);
  forced_ = Forced{static_cast<UCHAR>(command & 0x7F), code};
  char b = 1;
  // The wake-up lets a receive that is already waiting take the code without another command being
  // submitted.
  if (wake_[1] >= 0) (void)!::write(wake_[1], &b, 1);
}

void Adapter::SetSizeLimit(WORD bytes) {
  std::lock_guard<std::mutex> l(m_);
  // The limit holds for sends and for arriving frames, and the cap keeps it within what the
  // receive buffer can hold.
  limit_ = std::min<WORD>(bytes, wire::kMaxDataBytes);
}

void Adapter::ClearFaults() {
  std::lock_guard<std::mutex> l(m_);
  // Only settings not yet used are cleared; commands already completed with a forced code keep it.
  drop_ = duplicate_ = 0;
  forced_.reset();
  limit_ = 1024;
}

}  // namespace nb::detail
