/*
 * Stores keys and typed values as text, one file per hive, and keeps nothing in memory between
 * calls. Reading calls find the file with HivePath, parse all of it into a flat Hive and search
 * that. Changing calls hand a lambda to Modify, which locks, loads, applies it and rewrites the
 * whole file if the lambda reports a change. Parse reads what Serialize writes, and Unesc what Esc
 * writes, so each pair must change together.
 */
#include "platform/win/registry.h"

#include <cstdio>

#include "platform/win/file_util.h"
#include "platform/win/root.h"
#include "platform/win/text.h"

namespace win {

namespace {

// A hive in memory: keys in file order, each with its values.
struct Key {
  std::vector<std::u16string> parts;  // path components as written
  std::vector<std::pair<std::u16string, RegValue>> values;
};
struct Hive {
  std::vector<Key> keys;
};

constexpr const char16_t* kHives[] = {u"HKEY_LOCAL_MACHINE", u"HKEY_CURRENT_USER", u"HKEY_USERS",
                                      u"HKEY_CLASSES_ROOT"};

// Names the file by the table's spelling, so that every case variant of a hive name reaches one
// file. An empty path means no such hive, and callers test for it before loading.
fs::path HivePath(std::u16string_view hive) {
  for (const char16_t* h : kHives)
    if (EqualsNoCase(hive, h)) return RegistryDir() / (ToUtf8(h) + ".reg");
  return {};
}

std::vector<std::u16string> Split(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t bs = path.find(u'\\', start);
    if (bs == std::u16string_view::npos) bs = path.size();
    if (bs > start) parts.emplace_back(path.substr(start, bs - start));
    start = bs + 1;
  }
  return parts;
}

bool SamePath(const std::vector<std::u16string>& a, const std::vector<std::u16string>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!EqualsNoCase(a[i], b[i])) return false;
  return true;
}

// Compares whole components, so AB is not under A. A path is under itself, and every path is under
// an empty base.
bool IsUnder(const std::vector<std::u16string>& p, const std::vector<std::u16string>& base) {
  if (p.size() < base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i)
    if (!EqualsNoCase(p[i], base[i])) return false;
  return true;
}

// Field escaping: tabs, line breaks, NULs and backslashes become \t \n \r \0 \\.
std::string Esc(std::u16string_view s) {
  std::string out;
  for (char c : ToUtf8(s)) {
    switch (c) {
      // Escaped too, so that Unesc can tell a written backslash from an escape: the path A\B is
      // stored as A\\B.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

std::u16string Unesc(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    // Any other escaped character stands for itself, which is how a doubled backslash becomes one.
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c == '0' ? '\0' : c;
  }
  return FromUtf8(out);
}

// Keeps empty fields, and gives one empty field for an empty line, so Parse may read f[0]
// unchecked. The views point into the line's text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> f;
  size_t start = 0;
  for (;;) {
    size_t t = line.find('\t', start);
    f.push_back(line.substr(start, t == std::string_view::npos ? std::string_view::npos : t - start));
    if (t == std::string_view::npos) break;
    start = t + 1;
  }
  return f;
}

std::string JoinPath(const std::vector<std::u16string>& parts) {
  std::u16string p;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) p += u'\\';
    p += parts[i];
  }
  return Esc(p);
}

std::string Serialize(const Hive& h) {
  std::string out = "BREVANT-REGISTRY 1\n";
  for (const Key& k : h.keys) {
    out += "K\t" + JoinPath(k.parts) + "\n";
    for (const auto& [name, v] : k.values) {
      out += "V\t" + Esc(name) + "\t";
      switch (v.type) {
        case RegType::Sz: out += "sz\t" + Esc(v.text); break;
        case RegType::Dword: out += "dword\t" + std::to_string(v.number); break;
        case RegType::Binary: {
          out += "binary\t";
          char b[3];
          for (uint8_t x : v.bytes) {
            std::snprintf(b, sizeof b, "%02x", x);
            out += b;
          }
          break;
        }
        case RegType::MultiSz: {
          // Each string brings its own tab, so an empty list (three fields) differs from a list of
          // one empty string (four).
          out += "multi";
          for (const auto& s : v.list) {
            out += '\t';
            out += Esc(s);
          }
          break;
        }
      }
      out += "\n";
    }
  }
  return out;
}

Hive Parse(std::string_view text) {
  Hive h;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    std::string_view line = text.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
    pos = eol == std::string_view::npos ? text.size() : eol + 1;
    auto f = Fields(line);
    if (f[0] == "K" && f.size() == 2) {
      h.keys.push_back(Key{Split(Unesc(f[1])), {}});
    } else if (f[0] == "V" && f.size() >= 3 && !h.keys.empty()) {
      // A V line belongs to the last key read, so the order of lines matters. The type is Sz until
      // a branch below sets another.
      RegValue v;
      if (f[2] == "sz" && f.size() == 4) {
        v.text = Unesc(f[3]);
      } else if (f[2] == "dword" && f.size() == 4) {
        v.type = RegType::Dword;
        v.number = static_cast<uint32_t>(std::strtoul(std::string(f[3]).c_str(), nullptr, 10));
      } else if (f[2] == "binary" && f.size() == 4 && f[3].size() % 2 == 0) {
        v.type = RegType::Binary;
        for (size_t i = 0; i < f[3].size(); i += 2)
          v.bytes.push_back(static_cast<uint8_t>(std::strtoul(std::string(f[3].substr(i, 2)).c_str(), nullptr, 16)));
      } else if (f[2] == "multi") {
        v.type = RegType::MultiSz;
        for (size_t i = 3; i < f.size(); ++i) v.list.push_back(Unesc(f[i]));
      } else {
        continue;  // a line this version does not understand is dropped
      }
      h.keys.back().values.emplace_back(Unesc(f[1]), std::move(v));
    }
  }
  return h;
}

// A file that cannot be read counts as an empty hive, so a hive needs no file until its first
// change.
Hive Load(const fs::path& p) {
  auto data = ReadFile(p);
  return data ? Parse(*data) : Hive{};
}

Key* Find(Hive& h, const std::vector<std::u16string>& parts) {
  for (Key& k : h.keys)
    if (SamePath(k.parts, parts)) return &k;
  return nullptr;
}

// Makes missing ancestors first: for A\B\C it looks for A, A\B and A\B\C in turn and appends those
// not found. The parts must not be empty, as the Find at the end may then return null.
Key& Create(Hive& h, const std::vector<std::u16string>& parts) {
  for (size_t n = 1; n <= parts.size(); ++n) {
    std::vector<std::u16string> sub(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(n));
    if (!Find(h, sub)) h.keys.push_back(Key{sub, {}});
  }
  // Looked up only after the last push_back, which may move the keys; the reference holds until a
  // key is added or erased.
  return *Find(h, parts);
}

template <typename Change>
Status Modify(std::u16string_view hive, Change change) {
  fs::path p = HivePath(hive);
  if (p.empty()) return Status::NotFound;
  // Held from the load to the write, so that two changers cannot both start from the same old hive
  // and lose one change.
  FileLock lock(p);
  if (!lock.held()) return Status::IoError;
  Hive h = Load(p);
  bool changed = false;
  Status st = change(h, changed);
  // The lambda sets changed itself; one that fails or leaves it false costs no write.
  if (!Ok(st) || !changed) return st;
  return WriteFileAtomic(p, Serialize(h));
}

}  // namespace

Status Registry::CreateKey(std::u16string_view hive, std::u16string_view path) {
  auto parts = Split(path);
  if (parts.empty()) return Status::Invalid;
  return Modify(hive, [&](Hive& h, bool& changed) {
    if (!Find(h, parts)) {
      Create(h, parts);
      changed = true;
    }
    return Status::Ok;
  });
}

bool Registry::KeyExists(std::u16string_view hive, std::u16string_view path) {
  fs::path p = HivePath(hive);
  if (p.empty()) return false;
  Hive h = Load(p);
  return Find(h, Split(path)) != nullptr;
}

std::optional<RegValue> Registry::GetValue(std::u16string_view hive, std::u16string_view path,
                                           std::u16string_view name) {
  fs::path p = HivePath(hive);
  if (p.empty()) return std::nullopt;
  Hive h = Load(p);
  Key* k = Find(h, Split(path));
  if (!k) return std::nullopt;
  for (auto& [n, v] : k->values)
    if (EqualsNoCase(n, name)) return v;
  return std::nullopt;
}

Status Registry::SetValue(std::u16string_view hive, std::u16string_view path, std::u16string_view name,
                          const RegValue& value) {
  auto parts = Split(path);
  if (parts.empty()) return Status::Invalid;
  return Modify(hive, [&](Hive& h, bool& changed) {
    Key& k = Create(h, parts);
    changed = true;
    for (auto& [n, v] : k.values) {
      if (EqualsNoCase(n, name)) {
        // The stored name keeps its first spelling; only the value, with its type, is replaced.
        v = value;
        return Status::Ok;
      }
    }
    k.values.emplace_back(std::u16string(name), value);
    return Status::Ok;
  });
}

Status Registry::DeleteValue(std::u16string_view hive, std::u16string_view path, std::u16string_view name) {
  auto parts = Split(path);
  return Modify(hive, [&](Hive& h, bool& changed) {
    Key* k = Find(h, parts);
    if (!k) return Status::NotFound;
    for (size_t i = 0; i < k->values.size(); ++i) {
      if (EqualsNoCase(k->values[i].first, name)) {
        k->values.erase(k->values.begin() + static_cast<std::ptrdiff_t>(i));
        changed = true;
        return Status::Ok;
      }
    }
    return Status::NotFound;
  });
}

Status Registry::DeleteKey(std::u16string_view hive, std::u16string_view path) {
  auto parts = Split(path);
  // An empty path must be refused here: every key is under an empty base, so the whole hive would
  // go.
  if (parts.empty()) return Status::Invalid;
  return Modify(hive, [&](Hive& h, bool& changed) {
    size_t before = h.keys.size();
    std::erase_if(h.keys, [&](const Key& k) { return IsUnder(k.parts, parts); });
    changed = h.keys.size() != before;
    return changed ? Status::Ok : Status::NotFound;
  });
}

std::vector<std::u16string> Registry::SubKeys(std::u16string_view hive, std::u16string_view path) {
  std::vector<std::u16string> out;
  fs::path p = HivePath(hive);
  if (p.empty()) return out;
  auto parts = Split(path);
  // The range refers to a member of the temporary hive, which keeps that whole hive alive through
  // the loop. An empty path has no parts, so it lists the keys of one part, the top ones.
  for (const Key& k : Load(p).keys)
    if (k.parts.size() == parts.size() + 1 && IsUnder(k.parts, parts)) out.push_back(k.parts.back());
  return out;
}

std::vector<std::u16string> Registry::ValueNames(std::u16string_view hive, std::u16string_view path) {
  std::vector<std::u16string> out;
  fs::path p = HivePath(hive);
  if (p.empty()) return out;
  Hive h = Load(p);
  if (Key* k = Find(h, Split(path)))
    for (auto& [n, v] : k->values) out.push_back(n);
  return out;
}

}  // namespace win
