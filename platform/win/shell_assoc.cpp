/*
 * Looks up the program for a file by its extension in the registry and starts it with the file as
 * an argument. ShellOpen and ShellPrint share StartAssociated and differ only in the verb put
 * before the file. SetAssociation writes the value FindExecutableFor reads, and both apply the
 * same extension check.
 */
#include "platform/win/shell_assoc.h"

#include "platform/win/registry.h"
#include "platform/win/text.h"

namespace win {

namespace {

constexpr std::u16string_view kHive = u"HKEY_CLASSES_ROOT";

// An extension is a dot and a name that cannot leave its key.
bool ValidExtension(std::u16string_view e) {
  // The extension becomes a registry key path, so a separator in it would reach another key; a
  // lone dot names nothing.
  return e.size() >= 2 && e[0] == u'.' && e.find_first_of(u"\\/") == std::u16string_view::npos;
}

}  // namespace

fs::path FindExecutableFor(const fs::path& file) {
  // Only the last extension counts: "a.tar.gz" gives ".gz", and a name such as ".profile" has
  // none.
  std::u16string ext = FromUtf8(file.extension().string());
  if (!ValidExtension(ext)) return {};
  auto v = Registry::GetValue(kHive, ext, u"");
  if (!v || v->type != RegType::Sz || v->text.empty()) return {};
  return FindProgram(v->text);
}

namespace {

// The associated program with `verb` before the file ("" for none).
Status StartAssociated(const fs::path& file, const char* verb) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return Status::NotFound;
  fs::path program = FindExecutableFor(file);
  if (program.empty()) return Status::NotFound;
  // By convention the first argument is the program's own name, so the verb and the file follow
  // it.
  std::vector<std::string> argv{program.filename().string()};
  if (*verb) argv.push_back(verb);
  argv.push_back(file.string());
  std::unique_ptr<Process> p;
  return Process::Start(program, argv, &p);
}

}  // namespace

Status ShellOpen(const fs::path& file) { return StartAssociated(file, ""); }

Status ShellPrint(const fs::path& file) { return StartAssociated(file, "/p"); }

Status SetAssociation(std::u16string_view extension, std::u16string_view program) {
  if (!ValidExtension(extension) || program.empty()) return Status::Invalid;
  return Registry::SetValue(kHive, extension, u"", RegValue::Text(std::u16string(program)));
}

}  // namespace win
