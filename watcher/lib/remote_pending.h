#pragma once
// The connections a status monitor has asked the agent for and not yet got,
// and the connection texts that wait for the network session.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <string>

#include "watcher/lib/remote_status.h"

struct PrinterContext;

class PendingConnections {
 public:
  // A failed call or listen is issued again this many times, then dropped.
  static constexpr uint32_t kMaxRetries = 10;

  enum class Outcome {
    Connected,  // the node is gone; the context gets the connection
    Unknown,    // a connection nobody asked for: close it
    Retry,      // the call or listen failed: issue it again
    Dropped,    // it failed once more than it may: forgotten
    NotFound,   // a failure for no node
  };

  // Newest first.
  void Add(const std::array<char, kNetNameSize>& name, PrinterContext* context);
  // A completion for the local name: with a connection (non-zero) or
  // without (a failure). `context` gets the node's context.
  Outcome Completed(const std::array<char, kNetNameSize>& name, bool connected, PrinterContext** context);
  size_t Size() const { return nodes_.size(); }
  // Forgets every node of a context (its connection is being closed).
  void Forget(const PrinterContext* context);
  void Clear() { nodes_.clear(); }

 private:
  struct Node {
    std::array<char, kNetNameSize> name{};
    PrinterContext* context = nullptr;
    uint32_t retries = 0;
  };
  std::list<Node> nodes_;
};

// Connection texts kept while the session is not up; handed on newest first.
class WaitingTexts {
 public:
  void Add(std::string text) { texts_.push_front(std::move(text)); }
  void Replay(const std::function<void(const std::string&)>& handle) {
    std::deque<std::string> texts;
    texts.swap(texts_);
    for (const std::string& t : texts) handle(t);
  }
  size_t Size() const { return texts_.size(); }

 private:
  std::deque<std::string> texts_;
};
