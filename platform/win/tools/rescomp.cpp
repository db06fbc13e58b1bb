// rescomp: compiles a resource script into a resource module file.
//
//   rescomp SCRIPT OUTPUT
//
// Script lines (blank lines and lines starting with '#' are skipped):
//   string ID "text"             UTF-16 string resource (type 6), \n \t \" \\ escapes
//   data TYPE ID hex "0A 1B ..." raw bytes
//   data TYPE ID file "path"     raw bytes of a file, relative to the script
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win/file_util.h"
#include "platform/win/resource_file.h"
#include "platform/win/text.h"

namespace {

struct Lexer {
  std::string line;
  size_t pos = 0;
  void Skip() {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  }
  bool Word(std::string* w) {
    Skip();
    size_t start = pos;
    while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t') ++pos;
    *w = line.substr(start, pos - start);
    return !w->empty();
  }
  bool Number(uint32_t* n) {
    std::string w;
    if (!Word(&w)) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(w.c_str(), &end, 0);
    if (*end || v > 0xFFFFFFFFul) return false;
    *n = static_cast<uint32_t>(v);
    return true;
  }
  bool Quoted(std::string* s) {
    Skip();
    if (pos >= line.size() || line[pos] != '"') return false;
    s->clear();
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '"') {
        ++pos;
        Skip();
        return pos == line.size();
      }
      if (c == '\\' && pos + 1 < line.size()) {
        char e = line[++pos];
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == '0' ? '\0' : e;
      }
      *s += c;
    }
    return false;
  }
};

bool Hex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != ',') digits += c;
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    std::string pair = digits.substr(i, 2);
    unsigned long v = std::strtoul(pair.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: rescomp SCRIPT OUTPUT\n");
    return 2;
  }
  namespace fs = std::filesystem;
  fs::path script = argv[1];
  auto text = win::ReadFile(script);
  if (!text) {
    std::fprintf(stderr, "rescomp: cannot read %s\n", argv[1]);
    return 1;
  }
  win::ResourceWriter w;
  size_t pos = 0;
  int lineno = 0;
  while (pos < text->size()) {
    size_t eol = text->find('\n', pos);
    Lexer lx{text->substr(pos, eol == std::string::npos ? std::string::npos : eol - pos)};
    pos = eol == std::string::npos ? text->size() : eol + 1;
    ++lineno;
    if (!lx.line.empty() && lx.line.back() == '\r') lx.line.pop_back();
    std::string kw;
    if (!lx.Word(&kw) || kw[0] == '#') continue;
    bool ok = false;
    if (kw == "string") {
      uint32_t id;
      std::string s;
      if (lx.Number(&id) && lx.Quoted(&s)) {
        std::vector<uint8_t> bytes;
        for (char16_t c : win::FromUtf8(s)) {
          bytes.push_back(static_cast<uint8_t>(c));
          bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        w.Add(win::kRtString, id, std::move(bytes));
        ok = true;
      }
    } else if (kw == "data") {
      uint32_t type, id;
      std::string how, arg;
      std::vector<uint8_t> bytes;
      if (lx.Number(&type) && lx.Number(&id) && lx.Word(&how) && lx.Quoted(&arg)) {
        if (how == "hex") {
          ok = Hex(arg, &bytes);
        } else if (how == "file") {
          auto data = win::ReadFile(script.parent_path() / arg);
          if (data) bytes.assign(data->begin(), data->end()), ok = true;
        }
        if (ok) w.Add(type, id, std::move(bytes));
      }
    }
    if (!ok) {
      std::fprintf(stderr, "%s:%d: cannot read this line\n", argv[1], lineno);
      return 1;
    }
  }
  auto out = w.Build();
  if (!win::Ok(win::WriteFileAtomic(argv[2], std::string(out.begin(), out.end())))) {
    std::fprintf(stderr, "rescomp: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
