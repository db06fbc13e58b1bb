#pragma once
// The note of a port's turn: a small file in the runtime root's
// run/port-turn/ that the holder of the turn keeps, naming it and the
// platform-clock time of its last progress, for the writers that wait
// behind it. Only a plain file of its own serves: a link, a folder, a FIFO
// or a file with other names is never written (it could be another file of
// the user's, or hang a reader), and the turn fails naming it.
//
// Layout, as text: the holder, '\n', the time as kStampDigits decimal
// digits, '\n'. The holder rewrites the whole note in one write of the same
// length each time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace spl {

inline constexpr size_t kStampDigits = 20;

// What a waiter reads of the note.
struct TurnNote {
  std::string holder;
  uint64_t stamp = 0;
};

// The note at the turn file's name; nullopt when there is none or it is
// not readable as a note (missing, being written). Sets *why to
// "<file>: <reason>" when the name holds something that cannot serve.
std::optional<TurnNote> ReadTurnNote(const std::filesystem::path& file, std::string* why);

// The holder's side: the file it writes its note in.
class TurnNoteWriter {
 public:
  explicit TurnNoteWriter(std::filesystem::path file, std::string holder)
      : file_(std::move(file)), holder_(std::move(holder)) {}
  ~TurnNoteWriter();
  TurnNoteWriter(const TurnNoteWriter&) = delete;
  TurnNoteWriter& operator=(const TurnNoteWriter&) = delete;

  // Opens (or makes) the file at the name and writes the note with the
  // stamp; false with *why when the name cannot serve.
  bool Begin(uint64_t stamp, std::string* why);
  // Writes the stamp. A file deleted or replaced since is taken up again at
  // the name, so that the waiters keep reading the holder's progress; a
  // name that no longer serves is left alone (its waiters fail on it).
  void Stamp(uint64_t stamp);

 private:
  bool OpenAtName(std::string* why);
  bool Write(uint64_t stamp);
  std::filesystem::path file_;
  std::string holder_;
  int fd_ = -1;
};

}  // namespace spl
