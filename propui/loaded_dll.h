#pragma once
// Libraries PROPUI loads by name for the life of a sheet: the tab-dialog
// and common-controls libraries that show a sheet on their own, and the
// engine library that the capability wrapper keeps loaded.
#include <cstdint>

#include "platform/ui/common_sheet.h"
#include "platform/win/module.h"

class LoadedDll {
 public:
  explicit LoadedDll(const char16_t* file_name);
  LoadedDll(const LoadedDll&) = delete;
  LoadedDll& operator=(const LoadedDll&) = delete;
  virtual ~LoadedDll();

  // What the wrapper needs was found.
  virtual bool IsValid() const = 0;
  bool IsUsable() const { return module_ && IsValid(); }
  win::Module* module() const { return module_; }

 private:
  win::Module* module_ = nullptr;
};

class TabDialogDll : public LoadedDll {
 public:
  explicit TabDialogDll(const char16_t* file_name = u"TABDLG.DLL");
  bool IsValid() const override { return tab_dialog_ != nullptr; }
  ui::INT_PTR ShowTabDialog(const ui::PROPSHEETHEADERW* header) const;

 private:
  ui::TabDialogFn tab_dialog_ = nullptr;
};

class CommCtrlDll : public LoadedDll {
 public:
  explicit CommCtrlDll(const char16_t* file_name = u"COMCTL32.DLL");
  bool IsValid() const override { return property_sheet_ && create_page_; }
  ui::INT_PTR ShowPropertySheet(const ui::PROPSHEETHEADERW* header) const;
  ui::HPROPSHEETPAGE CreatePage(const ui::PROPSHEETPAGEW* page) const;

 private:
  ui::PropertySheetFn property_sheet_ = nullptr;
  ui::CreatePropertySheetPageFn create_page_ = nullptr;
};
