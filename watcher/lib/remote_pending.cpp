/*
 * Matches the agent's answers to earlier requests by local name, so that a result reaches its
 * context and a failed request is repeated a limited number of times.
 */
#include "watcher/lib/remote_pending.h"

#include <algorithm>

void PendingConnections::Add(const std::array<char, kNetNameSize>& name, PrinterContext* context) {
  nodes_.push_front({name, context, 0});
}

PendingConnections::Outcome PendingConnections::Completed(const std::array<char, kNetNameSize>& name,
                                                          bool connected, PrinterContext** context) {
  // Names compare by their 16 characters; the agent may not keep the NUL.
  auto same = [&](const Node& n) { return std::equal(n.name.begin(), n.name.begin() + 16, name.begin()); };
  auto it = std::find_if(nodes_.begin(), nodes_.end(), same);
  if (it == nodes_.end()) return connected ? Outcome::Unknown : Outcome::NotFound;
  if (context) *context = it->context;
  if (connected) {
    nodes_.erase(it);
    return Outcome::Connected;
  }
  // The count rises before the test: with kMaxRetries at 10, failures 1 to 10 give Retry and the
  // 11th drops the node.
  if (++it->retries <= kMaxRetries) return Outcome::Retry;
  nodes_.erase(it);
  return Outcome::Dropped;
}

void PendingConnections::Forget(const PrinterContext* context) {
  nodes_.remove_if([&](const Node& n) { return n.context == context; });
}
