// rescomp: compiles a resource script into a resource module file.
//
//   rescomp SCRIPT OUTPUT
//
// Blank lines and lines starting with '#' are skipped. Quoted texts take
// the escapes \n \t \r \0 \" \\; numbers may be decimal or 0x hexadecimal.
//
//   string ID "text"               a UTF-16 string (type 6)
//   data TYPE ID hex "0A 1B ..."   raw bytes
//   data TYPE ID file "path"       raw bytes of a file, relative to the script
//   bitmap ID file "picture.png"   a bitmap (type 2) from a PNG file
//   icon ID file "picture.png"     an icon (type 3), keeping the PNG's alpha
//   cursor ID X Y file "p.png"     a cursor (type 1) with its hot spot at X, Y
//   bitmap ID pixels               a bitmap (or icon, or cursor) drawn in the script:
//     colour C RRGGBB              the character C stands for a colour
//     colour C none                ... or for a transparent pixel
//     | CCCCCCCC                   one row, one character per pixel (no blanks)
//   end
//   dialog ID X Y CX CY            a dialog template (type 5), dialog units
//     caption "text"
//     style STYLE                  e.g. WS_POPUP|WS_CAPTION|DS_MODALFRAME
//     exstyle STYLE
//     font SIZE "face" [WEIGHT [italic]]
//     class "name"
//     control ID CLASS "text" X Y CX CY [STYLE [EXSTYLE]]
//   end                            (controls are WS_CHILD|WS_VISIBLE unless
//                                   the style says ~WS_VISIBLE)
//   menu ID                        a menu (type 4)
//     item ID "text" [grayed] [disabled] [checked]
//     separator
//     popup "text" ... end
//   end
//   include "other.rc"             the lines of another script, relative to
//                                  this one (its own paths relative to it)
//
// A STYLE is names and numbers joined by '|'; a term "~NAME" clears bits.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/win/command_line.h"
#include "platform/win/file_util.h"
#include "platform/win/resource_file.h"
#include "platform/win/tools/script_compiler.h"

int main(int argc, char** argv) {
  std::string script_name, output;
  CLI::App app{"Compiles a resource script into a resource module file.", "rescomp"};
  app.add_option("SCRIPT", script_name, "the resource script")->required();
  app.add_option("OUTPUT", output, "the resource module to write")->required();
  app.footer("Exit codes: 0 when the module was written, 1 when the script or a file it names cannot be read or\n"
             "is wrong (named with the line and the reason) or the module cannot be written, 2 for a command\n"
             "line it does not take.");
  if (const int status = win::ParseCommandLine(app, argc, argv); status >= 0) return status;
  const std::filesystem::path script = script_name;
  std::string why;
  const std::optional<std::string> text = rescomp::ReadDiskFile(script, &why);
  if (!text) {
    std::fprintf(stderr, "rescomp: cannot read %s: %s\n", script.c_str(), why.c_str());
    return 1;
  }
  win::ResourceWriter writer;
  const rescomp::Outcome outcome = rescomp::CompileScript(script, *text, rescomp::ReadDiskFile, writer);
  if (!outcome.ok) {
    std::fprintf(stderr, "%s\n", outcome.error.c_str());
    return 1;
  }
  if (outcome.resources == 0) {
    std::fprintf(stderr, "rescomp: %s defines no resource\n", script.c_str());
    return 1;
  }
  auto out = writer.Build();
  if (!win::Ok(win::WriteFileAtomic(output, std::string(out.begin(), out.end()), &why))) {
    std::fprintf(stderr, "rescomp: cannot write %s: %s\n", output.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
