/*
 * Reads and edits INI text line by line and serves the profile calls from it. Parse sorts the
 * lines into headers, entries and others and keeps each one's raw text; lookups scan them in
 * order, and Serialize joins the raw texts again, so an edit has to keep raw in step with name and
 * value. Reading calls go through Read, which may answer from a copy kept in the process. Changing
 * calls go through Modify, which loads the file afresh under its lock and writes only when
 * something changed.
 */
#include "platform/win/ini_file.h"

#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/root_changes.h"
#include "platform/win/text.h"

namespace win {

namespace {

// Serves both as string_view's npos, which has the same value, and as the line index that means no
// such section.
constexpr size_t npos = static_cast<size_t>(-1);

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::u16string_view Trim16(std::u16string_view s) {
  while (!s.empty() && (s.front() == u' ' || s.front() == u'\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

bool HasBreak(std::u16string_view s) {
  // The length 3 is spelled out because a view made from the bare literal would end at its zero
  // and let a NUL pass.
  return s.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos;
}

}  // namespace

// Parse ends a section name at the first ']', so a name holding one would read back cut short.
bool IniDocument::ValidSection(std::u16string_view section) {
  return !HasBreak(section) && section.find(u']') == std::u16string_view::npos;
}

// Judges the key trimmed, as Set stores it. Parse splits at the first '=' and takes no line
// starting with '[' or ';' for an entry, so such a key could not be found again.
bool IniDocument::ValidKey(std::u16string_view key) {
  key = Trim16(key);
  return !key.empty() && !HasBreak(key) && key.find(u'=') == std::u16string_view::npos && key.front() != u'[' &&
         key.front() != u';';
}

bool IniDocument::ValidValue(std::u16string_view value) { return !HasBreak(value); }

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view raw = text.substr(pos, eol == npos ? npos : eol - pos);
    // A last line without '\n' still counts, and a '\n' at the very end adds no empty line:
    // "a\nb\n" gives two lines.
    pos = eol == npos ? text.size() : eol + 1;
    Line line;
    line.raw = std::string(raw);
    // Serialize ends each line with CR LF, so the CR read here is dropped lest it double.
    if (!raw.empty() && raw.back() == '\r') line.raw.pop_back();
    std::string_view t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      if (close != npos) {
        line.kind = Kind::Section;
        // "[ Fonts ] x" is named "Fonts"; what follows the ']' lives on in raw only.
        line.name = FromUtf8(Trim(t.substr(1, close - 1)));
      }
    } else if (!t.empty() && t.front() != ';') {
      size_t eq = t.find('=');
      // The first '=' splits, so "a=b=c" is key "a" with value "b=c". A line that starts with '='
      // has no key and stays Other.
      if (eq != npos && eq > 0) {
        line.kind = Kind::Entry;
        line.name = FromUtf8(Trim(t.substr(0, eq)));
        line.value = FromUtf8(Trim(t.substr(eq + 1)));
      }
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.raw;
    // Lines read with a bare LF also leave with CR LF.
    out += "\r\n";
  }
  return out;
}

// The first matching header wins: a later section of the same name is out of reach for lookups and
// edits while the first one stands.
size_t IniDocument::FindSection(std::u16string_view section) const {
  section = Trim16(section);
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].kind == Kind::Section && EqualsNoCase(lines_[i].name, section)) return i;
  return npos;
}

// Comments and blank lines up to the next header fall within the range, so DeleteSection takes
// them along.
size_t IniDocument::SectionEnd(size_t s) const {
  size_t i = s + 1;
  while (i < lines_.size() && lines_[i].kind != Kind::Section) ++i;
  return i;
}

std::optional<std::u16string> IniDocument::Get(std::u16string_view section, std::u16string_view key) const {
  size_t s = FindSection(section);
  if (s == npos) return std::nullopt;
  key = Trim16(key);
  // Of duplicate keys the first one answers, and it is also the one Set replaces.
  for (size_t i = s + 1, e = SectionEnd(s); i < e; ++i)
    if (lines_[i].kind == Kind::Entry && EqualsNoCase(lines_[i].name, key)) return lines_[i].value;
  return std::nullopt;
}

Status IniDocument::Set(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
  // Checked before any line is touched, so BadName leaves the document as it was.
  if (!ValidSection(section) || !ValidKey(key) || !ValidValue(value)) return Status::BadName;
  section = Trim16(section);
  key = Trim16(key);
  value = Trim16(value);
  Line entry;
  entry.kind = Kind::Entry;
  entry.name = std::u16string(key);
  entry.value = std::u16string(value);
  entry.raw = ToUtf8(key) + "=" + ToUtf8(value);

  size_t s = FindSection(section);
  if (s == npos) {
    // A new section is set off by one blank line, unless the document is empty or already ends in
    // a blank line.
    if (!lines_.empty() && !Trim(lines_.back().raw).empty()) lines_.push_back(Line{});
    Line head;
    head.kind = Kind::Section;
    head.name = std::u16string(section);
    // Built in place: GCC 12 misreads "[" + string as an overlapping copy.
    head.raw = ToUtf8(section);
    head.raw.insert(head.raw.begin(), '[');
    head.raw.push_back(']');
    lines_.push_back(std::move(head));
    lines_.push_back(std::move(entry));
    return Status::Ok;
  }
  size_t e = SectionEnd(s);
  for (size_t i = s + 1; i < e; ++i) {
    if (lines_[i].kind == Kind::Entry && EqualsNoCase(lines_[i].name, key)) {
      entry.name = lines_[i].name;  // keep the key as first written
      // The line is rebuilt from the stored name, so blanks that stood around its '=' are not
      // kept.
      entry.raw = ToUtf8(entry.name) + "=" + ToUtf8(value);
      lines_[i] = std::move(entry);
      return Status::Ok;
    }
  }
  // After the section's last entry, before the blank lines that part it
  // from the next section.
  size_t at = e;
  while (at > s + 1 && lines_[at - 1].kind == Kind::Other && Trim(lines_[at - 1].raw).empty()) --at;
  // With "[S]", "A=1", a blank line and "[T]" at 0 to 3, e is 3 and at steps back to 2, so the
  // entry lands right after "A=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  return Status::Ok;
}

bool IniDocument::DeleteKey(std::u16string_view section, std::u16string_view key) {
  size_t s = FindSection(section);
  if (s == npos) return false;
  key = Trim16(key);
  for (size_t i = s + 1, e = SectionEnd(s); i < e; ++i) {
    if (lines_[i].kind == Kind::Entry && EqualsNoCase(lines_[i].name, key)) {
      // Only the first of duplicate keys goes; a later Get then finds the next one.
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

bool IniDocument::DeleteSection(std::u16string_view section) {
  size_t s = FindSection(section);
  if (s == npos) return false;
  lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s),
               lines_.begin() + static_cast<std::ptrdiff_t>(SectionEnd(s)));
  return true;
}

bool IniDocument::HasSection(std::u16string_view section) const { return FindSection(section) != npos; }

// In file order; a name that heads two sections is listed twice.
std::vector<std::u16string> IniDocument::Sections() const {
  std::vector<std::u16string> out;
  for (const Line& l : lines_)
    if (l.kind == Kind::Section) out.push_back(l.name);
  return out;
}

std::vector<std::u16string> IniDocument::Keys(std::u16string_view section) const {
  std::vector<std::u16string> out;
  size_t s = FindSection(section);
  if (s == npos) return out;
  for (size_t i = s + 1, e = SectionEnd(s); i < e; ++i)
    if (lines_[i].kind == Kind::Entry) out.push_back(lines_[i].name);
  return out;
}

namespace {

IniDocument Load(const fs::path& file) {
  auto data = ReadFile(file);
  return IniDocument::Parse(data ? *data : std::string());
}

// The profiles of the root's windows folder as last read, kept while the
// root's change count stands: settings are asked for at nearly every call
// and written only through the calls below. Other files (rules shipped
// with a driver, files on a drive) are read each time.
struct KeptProfiles {
  // Guards both maps. It is not held while a file is loaded, so two threads may load the same one
  // and the later insert stays.
  std::mutex lock;
  // Each document is paired with the change count taken before its read and answers only while the
  // count is still equal.
  std::unordered_map<std::string, std::pair<uint64_t, IniDocument>> files;
  std::unordered_map<std::u16string, std::pair<uint64_t, fs::path>> names;  // ProfilePath's answers
};
// The object is never destroyed, so calls made while static objects are torn down at exit can
// still use it.
KeptProfiles& Kept() {
  static auto* kept = new KeptProfiles();
  return *kept;
}

IniDocument Read(const fs::path& file) {
  // Compares text only: dots are folded, links are not followed. A path that does not match is
  // read from disk each time.
  if (file.parent_path().lexically_normal() != (RuntimeRoot() / "windows").lexically_normal()) return Load(file);
  const uint64_t count = RootChangeCount();  // before reading: a change after it is seen next time
  KeptProfiles& k = Kept();
  {
    std::lock_guard<std::mutex> g(k.lock);
    const auto it = k.files.find(file.native());
    if (it != k.files.end() && it->second.first == count) return it->second.second;
  }
  IniDocument doc = Load(file);
  std::lock_guard<std::mutex> g(k.lock);
  // A plain bound on memory: at 32 files the whole map is dropped, and files are loaded again as
  // they are asked for.
  if (k.files.size() >= 32) k.files.clear();
  k.files.insert_or_assign(file.native(), std::make_pair(count, doc));
  return doc;
}

// Runs change on the document and writes it back if change answers Ok and sets changed. The lock
// is held from load to write, and Load is used instead of Read so that the edit starts from the
// file itself, not from a kept copy.
template <typename Change>
Status Modify(const fs::path& file, Change change) {
  if (file.empty()) return Status::BadName;
  FileLock lock(file);
  if (!lock.held()) return Status::IoError;
  IniDocument doc = Load(file);
  bool changed = false;
  Status st = change(doc, changed);
  if (!Ok(st) || !changed) return st;
  return WriteFileAtomic(file, doc.Serialize());
}

}  // namespace

std::optional<std::u16string> ProfileGet(const fs::path& file, std::u16string_view section, std::u16string_view key) {
  if (file.empty()) return std::nullopt;
  return Read(file).Get(section, key);
}

Status ProfileSet(const fs::path& file, std::u16string_view section, std::u16string_view key,
                  std::u16string_view value) {
  // A bad name is refused before the lock is taken or the file read.
  if (!IniDocument::ValidSection(section) || !IniDocument::ValidKey(key) || !IniDocument::ValidValue(value))
    return Status::BadName;
  return Modify(file, [&](IniDocument& doc, bool& changed) {
    auto old = doc.Get(section, key);
    // Parsed values are trimmed, so the new one is trimmed for the comparison; setting an equal
    // value writes nothing.
    if (old && *old == Trim16(value)) return Status::Ok;
    changed = true;
    return doc.Set(section, key, value);
  });
}

Status ProfileDeleteKey(const fs::path& file, std::u16string_view section, std::u16string_view key) {
  return Modify(file, [&](IniDocument& doc, bool& changed) {
    // A key that is not there leaves changed false, so the call answers Ok without a write.
    changed = doc.DeleteKey(section, key);
    return Status::Ok;
  });
}

Status ProfileDeleteSection(const fs::path& file, std::u16string_view section) {
  return Modify(file, [&](IniDocument& doc, bool& changed) {
    changed = doc.DeleteSection(section);
    return Status::Ok;
  });
}

bool ProfileHasSection(const fs::path& file, std::u16string_view section) {
  return !file.empty() && Read(file).HasSection(section);
}

std::vector<std::u16string> ProfileSections(const fs::path& file) {
  if (file.empty()) return {};
  return Read(file).Sections();
}

std::vector<std::u16string> ProfileKeys(const fs::path& file, std::u16string_view section) {
  if (file.empty()) return {};
  return Read(file).Keys(section);
}

fs::path ProfilePath(std::u16string_view name) {
  const uint64_t count = RootChangeCount();
  KeptProfiles& k = Kept();
  // The root is part of the key, so one root's answer is not given for another. The zero keeps the
  // parts apart: "/a" with "bc" and "/ab" with "c" would else be the same key.
  const std::u16string key = RuntimeRoot().u16string() + u'\0' + std::u16string(name);
  {
    std::lock_guard<std::mutex> g(k.lock);
    const auto it = k.names.find(key);
    if (it != k.names.end() && it->second.first == count) return it->second.second;
  }
  fs::path path = ResolveNoCase(WindowsDir(), name);
  std::error_code ec;
  if (path.empty() || !fs::exists(path, ec)) return path;  // a file still to come is looked for again
  std::lock_guard<std::mutex> g(k.lock);
  if (k.names.size() >= 32) k.names.clear();
  k.names.insert_or_assign(key, std::make_pair(count, path));
  return path;
}

}  // namespace win
