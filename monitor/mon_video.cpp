// Videos of the printer's CD: each fixed, remote or CD-ROM drive may hold a
// "CDVIDEO.INI" that names the folder of the videos on that drive.
#include <mutex>
#include <string>
#include <vector>

#include "monitor/monitor.h"
#include "monitor/vp_cap.h"
#include "platform/ui/messages.h"
#include "platform/win/drives.h"
#include "platform/win/ini_file.h"
#include "platform/win/root.h"
#include "platform/win/shell_assoc.h"
#include "platform/win/text.h"

namespace mon {

namespace {

constexpr int32_t kNotAvailable = -16;
constexpr uint16_t kFirstVideo = 300, kLastVideo = 326;
constexpr uint32_t kPromptCaption = 3424, kPromptText = 3425;

struct LastVideo {
  std::mutex m;
  bool held = false;
  std::u16string model;
  uint16_t code = 0;
  std::u16string file;
};
LastVideo& V() {
  static auto* v = new LastVideo;
  return *v;
}

// The video file of the model's code, kept while the same model and code ask.
int32_t VideoFile(const std::u16string& model, uint16_t code, std::u16string* file) {
  LastVideo& v = V();
  std::lock_guard<std::mutex> l(v.m);
  if (!v.held || v.model != model || v.code != code) {
    v.held = false;
    VPCapabilities* caps = nullptr;
    char16_t name[261] = {};
    if (VPCapabilities::VPCapGetPointer(caps, model.c_str(), u"") != 0 || !caps ||
        caps->FindVideo(code, name, 261) != 0 || !name[0])
      return kNotAvailable;
    v.model = model, v.code = code, v.file = name, v.held = true;
  }
  *file = v.file;
  return 0;
}

// Appends a folder given as text to a path within a drive: components
// separated by backslashes (or slashes), none of them "..", no drive and no
// leading separator, so that the result stays on the drive.
bool AppendConfined(win::fs::path* p, const std::u16string& folder) {
  if (folder.empty()) return true;
  if (folder[0] == u'\\' || folder[0] == u'/' || folder.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  while (start <= folder.size()) {
    size_t end = folder.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = folder.size();
    std::u16string part = folder.substr(start, end - start);
    if (!part.empty() && part != u".") {
      win::fs::path next = win::ResolveNoCase(*p, part);  // refuses ".."
      if (next.empty()) return false;
      *p = next;
    }
    start = end + 1;
  }
  return true;
}

win::fs::path FindOnDrives(const std::u16string& file, const std::u16string& subfolder, const std::u16string& section,
                           const std::u16string& key) {
  for (char16_t d = u'A'; d <= u'Z'; ++d) {
    uint32_t type = win::GetDriveType(d);
    if (type != win::DRIVE_FIXED && type != win::DRIVE_REMOTE && type != win::DRIVE_CDROM) continue;
    win::fs::path root = win::DriveRoot(d);
    std::error_code ec;
    win::fs::path ini = win::ResolveNoCase(root, u"CDVIDEO.INI");
    if (root.empty() || !win::fs::is_regular_file(ini, ec)) continue;
    std::u16string folder = win::ProfileGet(ini, section, key).value_or(u"");
    if (folder.size() > 255) folder.resize(255);
    win::fs::path p = root;
    if (!AppendConfined(&p, folder) || !AppendConfined(&p, subfolder)) continue;
    win::fs::path video = win::ResolveNoCase(p, file);
    if (!video.empty() && win::fs::is_regular_file(video, ec)) return video;
  }
  return {};
}

// The prompt's text: RESPACK string 3425 with the model name in place of
// its "%s" (the text is used as a pattern, never as a format).
std::u16string PromptText(const std::u16string& model) {
  char16_t text[512];
  Monitor::MonLoadString(kPromptText, text, 512);
  std::u16string t = text;
  size_t at = t.find(u"%s");
  if (at != std::u16string::npos) t.replace(at, 2, model);
  return t;
}

}  // namespace

}  // namespace mon

using namespace mon;

int32_t Monitor::MonDoVideo(ui::HWND, uint16_t code, const char16_t* model, const char16_t*,
                            const char16_t* subfolder, const char16_t* section, const char16_t* key) {
  if (code < kFirstVideo || code > kLastVideo) return 0;
  std::u16string m = model ? model : u"";
  std::u16string file;
  if (VideoFile(m, code, &file) != 0) return kNotAvailable;
  std::u16string sub = subfolder ? subfolder : u"", sec = section ? section : u"", k = key ? key : u"";
  win::fs::path video;
  while ((video = FindOnDrives(file, sub, sec, k)).empty()) {
    char16_t caption[256];
    MonLoadString(kPromptCaption, caption, 256);
    std::u16string text = PromptText(m);
    if (MonDoMessage(nullptr, caption, text.c_str(), ui::MB_OKCANCEL) != ui::IDOK) return kNotAvailable;
  }
  // The video is opened with the viewer associated with its kind; the file
  // on the CD is never run itself.
  return win::Ok(win::ShellOpen(video)) ? 0 : kNotAvailable;
}
