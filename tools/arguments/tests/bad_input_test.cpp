// Inputs a program cannot take, given as a person gives them: a FIFO or a
// folder where a file is read, a device or folder where one is written,
// fields out of range. Each row is refused within a bounded time with the
// exit code its help promises and a message that names what is wrong.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/png/png_writer.h"
#include "platform/testing/program_run.h"
#include "platform/testing/root_fixture.h"
#include "platform/win/driver_folder.h"
#include "platform/win/file_util.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;
using testing_support::RunProgram;

class BadInput : public testing_support::RootTest {
 protected:
  static fs::path Host(const std::string& name) {
    return testing_support::BuildDriversDir().parent_path() / "host" / name;
  }
  static fs::path Driver(const std::string& name) { return testing_support::BuildDriversDir() / name; }

  // The glyph art of one blank glyph: a font the generator takes.
  fs::path Font(const std::string& name) {
    const fs::path p = root() / name;
    std::ofstream art(p);
    art << "glyph 41\n";
    for (int row = 0; row < 12; ++row) art << "........\n";
    return p;
  }

  fs::path Fifo(const std::string& name) {
    const fs::path p = root() / name;
    EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
    return p;
  }

  // A picture of noise, which deflates to about its own size: cut in half
  // it still opens and its first rows can be read.
  fs::path Noise(const std::string& name, uint32_t side) {
    const fs::path p = root() / name;
    pngio::PngWriter png;
    EXPECT_TRUE(png.Open(p, side, side, pngio::PngWriter::Colour::kRgb, pngio::PngWriter::Speed::kSmall));
    std::vector<uint8_t> row(size_t{side} * 3);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < side; ++y) {
      for (uint8_t& b : row) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
      EXPECT_TRUE(png.WriteRow(row.data()));
    }
    EXPECT_TRUE(png.Finish()) << png.error();
    return p;
  }
};

struct Row {
  fs::path program;
  std::vector<std::string> args;
  int exit;
  std::string message;  // a part of what it writes on standard error
};

TEST_F(BadInput, EachProgramRefusesWithItsExitCodeAndSaysWhy) {
  const fs::path fifo = Fifo("fifo");
  const fs::path folder = root() / "folder";
  fs::create_directories(folder);
  const fs::path empty = root() / "empty.txt";
  std::ofstream(empty).close();
  // A job file of no records: its magic and version 1, little-endian.
  const fs::path job = root() / "header-only.job";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(job, std::string("BKMJ\1\0\0\0", 8))));
  const fs::path picture = Noise("noise.png", 256);
  const fs::path cut = root() / "cut.png";
  fs::copy_file(picture, cut);
  fs::resize_file(cut, fs::file_size(picture) / 2);
  const fs::path written_fifo = Fifo("out-fifo");
  const std::string out = (root() / "out").string();
  const fs::path font = Font("font.txt");
  // Pictures too short to be one: empty, and a single byte.
  const fs::path empty_png = root() / "empty.png", one_byte = root() / "one.png";
  std::ofstream(empty_png).close();
  std::ofstream(one_byte) << "\x89";

  const Row rows[] = {
      {Host("refina2png"), {fifo.string(), out + ".png"}, 1, "fifo: is not a regular file"},
      {Host("refina2png"), {picture.string(), written_fifo.string()}, 3, "is not a regular file"},
      {Host("refina2png"), {picture.string(), folder.string()}, 3, "is a folder"},
      {Host("langmon"), {"--job", fifo.string()}, 2, "cannot read " + fifo.string()},
      {Host("prnadmin"), {"play", "Office", fifo.string()}, 1, "cannot be read: is not a regular file"},
      {Host("prnadmin"), {"blocks", fifo.string(), out}, 1, "cannot be read: is not a regular file"},
      {Host("prnadmin"), {"blocks", job.string(), folder.string()}, 1, "cannot be written: is a folder"},
      {Host("prnadmin"), {"properties", "Office", "--copies", "0"}, 2, "Value 0 not in range 1 to 999"},
      {Host("prnadmin"), {"properties", "Office", "--copies", "1000"}, 2, "Value 1000 not in range 1 to 999"},
      {Host("prnadmin"), {"blocks", job.string(), written_fifo.string()}, 1, "cannot be written: is not a regular"},
      {Driver("watchtsk"), {",,,,,,"}, 2, "RES is empty"},
      {Driver("watchtsk"), {"res,1,COM1:,Office,4294967296,2112,0"}, 2, "WINDOW must be a decimal number"},
      {Driver("watchtsk"), {"res,1,COM1:,Office,1,65536,0"}, 2, "CODE one below 65536"},
      {Driver("watchtsk"), {"res,1,COM1:,Office,1,2112,x"}, 2, "FLAG must be a decimal number"},
      {Driver("lnkclean"), {"/I", "STARTUP", "W", "abc"}, 1, "the id \"abc\" is not a string number"},
      {Driver("lnkclean"), {"/I", "STARTUP", "W", "65536"}, 1, "the id \"65536\" is not a string number"},
      {Host("teststmp_fontgen"), {folder.string(), out + ".cpp"}, 1, "is a folder"},
      {Host("teststmp_fontgen"), {empty.string(), out + ".cpp"}, 1, "holds no glyph"},
      {Host("teststmp_fontgen"), {fifo.string(), out + ".cpp"}, 1, "is not a regular file"},
      {Host("halftone2png"), {cut.string(), out}, 1, "cannot read " + cut.string()},
      {Host("halftone2png"), {empty_png.string(), out}, 1, "cannot read " + empty_png.string() + ": is empty"},
      {Host("halftone2png"), {one_byte.string(), out}, 1, one_byte.string() + ": holds only 1 byte"},
      {Driver("demo"), {out, "--input", empty_png.string()}, 1, empty_png.string() + ": is empty"},
      {Driver("demo"), {out, "--input", one_byte.string()}, 1, one_byte.string() + ": holds only 1 byte"},
      {Host("teststmp_fontgen"), {font.string(), "/dev/null"}, 1, "/dev/null: cannot be written: is not a regular"},
      {Host("prnadmin"), {"add", "A,B", "LPT1:", "CV Brevant B87 Printer"}, 2, "\"A,B\" holds a comma"},
      // Names no printer could be printed on or watched under, and the port
      // that asks a person for a file: each refused, saying why.
      {Host("prnadmin"), {"add", "", "LPT1:", "CV Brevant B87 Printer"}, 2, "is empty"},
      // A name is shown as typed; with a control character its backslashes
      // are doubled too, so that no escape is the name's own text.
      {Host("prnadmin"), {"add", "A\\B", "LPT1:", "CV Brevant B87 Printer"}, 2, "\"A\\B\" holds a backslash"},
      {Host("prnadmin"), {"add", "A\\B\x7f", "LPT1:", "CV Brevant B87 Printer"}, 2,
       "\"A\\\\B\\x7f\" holds a control character"},
      {Host("prnadmin"), {"add", "\\\\srv\\a\\b", "LPT1:", "CV Brevant B87 Printer"}, 2, "holds a backslash"},
      {Host("prnadmin"), {"add", " Office", "LPT1:", "CV Brevant B87 Printer"}, 2, "begins or ends with a blank"},
      {Host("prnadmin"), {"add", "Office ", "LPT1:", "CV Brevant B87 Printer"}, 2, "begins or ends with a blank"},
      {Host("prnadmin"), {"add", "Front\ndesk", "LPT1:", "CV Brevant B87 Printer"}, 2, "a control character"},
      {Host("prnadmin"), {"add", "Front\tdesk", "LPT1:", "CV Brevant B87 Printer"}, 2, "a control character"},
      {Host("prnadmin"), {"add", "Red\x1b[31m", "LPT1:", "CV Brevant B87 Printer"}, 2,
       "\"Red\\x1b[31m\" holds a control character"},
      {Host("prnadmin"), {"add", "a=b", "LPT1:", "CV Brevant B87 Printer"}, 2, "holds '='"},
      {Host("prnadmin"), {"add", "a]b", "LPT1:", "CV Brevant B87 Printer"}, 2, "holds ']'"},
      {Host("prnadmin"), {"add", "[x", "LPT1:", "CV Brevant B87 Printer"}, 2, "begins with '['"},
      {Host("prnadmin"), {"add", ";x", "LPT1:", "CV Brevant B87 Printer"}, 2, "begins with ';'"},
      {Host("prnadmin"), {"add", "Office", "FILE:", "CV Brevant B87 Printer"}, 2, "\"FILE:\" asks for a file name"},
      {Host("prnadmin"), {"add", "Office", "file", "CV Brevant B87 Printer"}, 2, "asks for a file name"},
      {Driver("watchtsk"), {"x,999999,LPT1:,P,0,150,1"}, 1, "sequence 150 failed: no printer \"P\" is installed"},
  };
  for (const Row& row : rows) {
    std::string args;
    for (const std::string& a : row.args) args += " " + a;
    SCOPED_TRACE(row.program.filename().string() + args);
    const ProgramRun run = RunProgram(row.program, row.args, 1024, 20000);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_code, row.exit) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
  // No refused printer was added, nothing was written where a file was
  // refused, and nothing removed.
  EXPECT_EQ(RunProgram(Host("prnadmin"), {"list"}).out, "");
  EXPECT_TRUE(fs::is_fifo(written_fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(out + ".cpp"));
}

// A link at the output is replaced by the picture, never written through.
TEST_F(BadInput, TheDoubledPictureReplacesALinkAtItsName) {
  const fs::path picture = Noise("small.png", 8);
  const fs::path kept = root() / "kept.txt";
  std::ofstream(kept) << "not a picture";
  const fs::path link = root() / "doubled.png";
  fs::create_symlink(kept, link);
  const ProgramRun run = RunProgram(Host("refina2png"), {picture.string(), link.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_GT(fs::file_size(link), 8u);
  std::ifstream in(kept);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "not a picture");
}

// A write that fails names the place that stopped it and why, where the
// writer answered only a status: the file port's folder that is a file,
// the settings file that is a folder (here the seams for a read-only or
// full disk, which name their reason the same way).
TEST_F(BadInput, AFailedWriteNamesThePlaceAndItsReason) {
  const fs::path job = root() / "header-only.job";
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(job, std::string("BKMJ\1\0\0\0", 8))));
  ASSERT_EQ(RunProgram(Host("prnadmin"), {"add", "Filed", "C:\\file\\x.prn", "CV Brevant B87 Printer"}).exit_code, 0);
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(root() / "drives" / "c" / "file", "a file, not a folder")));
  const fs::path settings = root() / "windows" / "WATCHER.INI";
  fs::remove(settings);
  fs::create_directories(settings);
  // Roots of their own whose registry, or whose folder of shared state, is
  // a file: the printer cannot be entered, the port stack cannot start.
  const fs::path no_registry = root() / "no-registry", no_run = root() / "no-run";
  for (const fs::path& other : {no_registry, no_run}) ASSERT_TRUE(win::Ok(win::MakePrivateDirs(other)));
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(no_registry / "registry", "a file")));
  std::string why;
  ASSERT_TRUE(win::LinkDriverFolder(testing_support::BuildDriversDir(), no_run / "drivers", &why)) << why;
  ASSERT_TRUE(win::Ok(win::WriteFileAtomic(no_run / "run", "a file")));
  const Row rows[] = {
      {Host("prnadmin"), {"play", "Filed", job.string()}, 1, (root() / "drives/c/file").string() + ": Not a directory"},
      {Driver("custset"), {"182"}, 1, "could not be saved in " + settings.string() + ": Is a directory"},
      {"/usr/bin/env", {"BREVANT_ROOT=" + no_registry.string(), Driver("demo").string(), (root() / "out").string()}, 1,
       (no_registry / "registry").string() + ": Not a directory"},
      {"/usr/bin/env", {"BREVANT_ROOT=" + no_run.string(), Host("langmon").string(), "--job", job.string()}, 2,
       "its start-up failed: " + (no_run / "run").string() + ": Not a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program.filename().string() + " " + row.args[0]);
    const ProgramRun run = RunProgram(row.program, row.args, 1024, 60000);
    EXPECT_EQ(run.exit_code, row.exit) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
}

// The build's generators write as every writer does: a link at the
// output is replaced by the file, never written through.
TEST_F(BadInput, AGeneratedSourceReplacesALinkAtItsName) {
  const fs::path font = Font("font.txt");
  const std::vector<std::pair<fs::path, std::vector<std::string>>> rows = {
      {Host("teststmp_fontgen"), {font.string()}},
      {Host("upscale_paramgen"), {}},
  };
  for (const auto& [program, args] : rows) {
    SCOPED_TRACE(program.filename().string());
    const fs::path kept = root() / "kept.txt", link = root() / "generated.cpp";
    std::ofstream(kept) << "not a source";
    fs::remove(link);
    fs::create_symlink(kept, link);
    std::vector<std::string> all = args;
    all.push_back(link.string());
    const ProgramRun run = RunProgram(program, all, 1024, 120000);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_NE(win::ReadFile(link).value_or("").find("Generated by"), std::string::npos);
    EXPECT_EQ(win::ReadFile(kept), "not a source");
  }
}

// A name longer than the file system takes, as one part (300 characters)
// or as a whole path (past 4096), is refused with that reason: never an
// abort.
TEST_F(BadInput, ALongNameIsRefusedWithItsReason) {
  const std::string part(300, 'a'), step(250, 'b');
  const std::string one = (root() / part).string();
  std::string deep = root().string();
  for (int i = 0; i < 18; ++i) deep += "/" + step;
  const fs::path stream = root() / "empty.prn";
  std::ofstream(stream).close();
  const Row rows[] = {
      {Driver("demo"), {one}, 1, "File name too long"},
      {Driver("demo"), {deep}, 1, "File name too long"},
      {Driver("simprinter"), {"-o", one, stream.string()}, 2, "File name too long"},
      {Driver("simprinter"), {"-o", deep, stream.string()}, 2, "File name too long"},
      {Host("prnadmin"), {"--root", one, "list"}, 1, "File name too long"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program.filename().string() + " " + row.args[0].substr(0, 40));
    const ProgramRun run = RunProgram(row.program, row.args, 1024, 20000);
    EXPECT_EQ(run.exit_code, row.exit) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  }
}

}  // namespace
