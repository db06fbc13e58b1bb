#pragma once
// A name that the kernel keeps for the process that holds it: an abstract
// local socket address, in no folder. Nobody can delete, replace or link it
// elsewhere, and it is let go when its holder closes it or ends, however it
// ends. The port's turn and each spooled job's writer are held so.
#include <cstdint>
#include <string>

namespace spl {

// "brv-<kind>-<the root's identity>-<what>": the name of `what` in the
// runtime root (its device and inode, whatever path reaches it); empty
// without a root.
std::string RootHeldName(const std::string& kind, const std::string& what);

// A socket that holds a name once bound to it.
class HeldName {
 public:
  HeldName();
  ~HeldName();
  HeldName(const HeldName&) = delete;
  HeldName& operator=(const HeldName&) = delete;

  bool valid() const { return fd_ >= 0; }
  // 1 held now, 0 another holder has it (another process, or another
  // socket of this one), -1 failed (errno).
  int Take(const std::string& name);
  // Gives the open socket to the caller, who closes it to let the name go.
  int Release();

 private:
  int fd_;
};

// Whether somebody holds the name: 1 held, 0 free (taken and let go again
// at once), -1 it cannot be told (errno).
int NameHeld(const std::string& name);

}  // namespace spl
