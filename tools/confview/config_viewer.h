#pragma once
// The configuration viewer's sheet: a system page and a printer page, each
// writing its facts into "CONFVIEW.ini" when made and listing them again;
// Print prints the whole file on the default printer.
#include <functional>
#include <memory>
#include <vector>

#include "tools/confview/lib/config_file.h"
#include "tools/sheet/image_button.h"
#include "tools/sheet/sheet.h"

inline constexpr const char16_t* kViewerClass = u"MYDLGCLASS";

class ConfigPage : public sheet::Page {
 public:
  static constexpr int kList = 5052, kLogo = 3101, kPrint = 223;
  // Writes the section from the entries at once.
  ConfigPage(ui::HINSTANCE module, std::u16string caption, const char16_t* section, const IniEntries& entries);
  const SectionListing& Listing() const { return listing_; }

 protected:
  void OnInit() override;
  bool OnCommand(int id, int code, ui::HWND control) override;
  bool OnDrawItem(const ui::DRAWITEMSTRUCT& item) override;

 private:
  ui::HINSTANCE module_;
  const char16_t* section_;
  SectionListing listing_;
  std::unique_ptr<sheet::ImageButton> logo_;
};

class ConfigSheet : public sheet::Sheet {
 public:
  ConfigSheet(ui::HINSTANCE module, const SystemFacts& facts);
  ConfigPage& SystemPage() { return *pages_[0]; }
  ConfigPage& DriverPage() { return *pages_[1]; }

 protected:
  void OnCreated() override;
  void OnDestroying() override;
  bool OnMessage(ui::UINT msg, ui::WPARAM wparam, ui::LPARAM lparam, ui::LRESULT* result) override;

 private:
  ui::HINSTANCE module_;
  std::vector<std::unique_ptr<ConfigPage>> pages_;
};

// The printers of the spooler's level-2 list, local and connected.
std::vector<ListedPrinter> InstalledPrinters();
// This computer's facts.
SystemFacts ReadHostFacts();
// Prints "CONFVIEW.ini" on the default printer; false when nothing or not
// all of it was printed.
bool PrintConfigFile();
// Registers "MYDLGCLASS" once.
bool RegisterViewerClass(ui::HINSTANCE module);
// The shown sheet, with its class registered; null when it cannot be made.
std::unique_ptr<ConfigSheet> OpenViewer(ui::HINSTANCE module, const SystemFacts& facts);
