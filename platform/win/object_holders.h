#pragma once
// How a named object lives while some process holds it. The object's file
// carries two record locks of the open file description, which the kernel
// drops when the last descriptor of it closes, so a process that ends
// lets go without doing anything: one byte is held shared by every holder;
// another is held exclusively by the one opener that is deciding whether
// the object is new. A shared lock is turned into an exclusive one and
// back in one step, so no third opener can come between.
//
// The lock bytes lie beyond anything the objects store in their files
// (record locks do not need the bytes to exist), and they are
// independent of flock locks on the same file.

namespace win {

class ObjectOpening {
 public:
  // Takes the creation lock of the open file, waiting at most
  // kFileLockWaitMs.
  explicit ObjectOpening(int fd);
  ~ObjectOpening();  // gives the creation lock back
  ObjectOpening(const ObjectOpening&) = delete;
  ObjectOpening& operator=(const ObjectOpening&) = delete;

  bool locked() const { return locked_; }
  // True when no process holds the object: this opener is then its only
  // holder (exclusively, until Join), and makes it afresh.
  bool Fresh();
  // Becomes one holder among others; after Fresh this lets the others in
  // once the creation lock is given back.
  bool Join();
  // After Fresh, when the opener only wanted an existing object: lets go.
  void Leave();
  // True when an open file other than fd's holds the object (fd's own
  // hold aside), for a process that keeps an object it no longer uses.
  static bool HeldElsewhere(int fd);

 private:
  int fd_;
  bool locked_ = false;
};

}  // namespace win
