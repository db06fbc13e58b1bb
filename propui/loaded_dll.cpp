/*
 * Loads a library by name, looks up the sheet functions in it and holds the module until the
 * wrapper is destroyed. A failed load leaves the module null, so the lookups give null too. The
 * calls then return -1 or null instead of jumping through a missing function.
 */
#include "propui/loaded_dll.h"

LoadedDll::LoadedDll(const char16_t* file_name) {
  if (!file_name || !win::Ok(win::Module::Load(file_name, &module_))) module_ = nullptr;
}

LoadedDll::~LoadedDll() {
  if (module_) win::Module::Free(module_);
}

namespace {

template <class Fn>
Fn Entry(const LoadedDll& dll, const char* name) {
  return dll.module() ? reinterpret_cast<Fn>(dll.module()->Symbol(name)) : nullptr;
}

}  // namespace

TabDialogDll::TabDialogDll(const char16_t* file_name) : LoadedDll(file_name) {
  // The base constructor has already run, so the module is settled before the lookup.
  tab_dialog_ = Entry<ui::TabDialogFn>(*this, "TabDialog");
}

ui::INT_PTR TabDialogDll::ShowTabDialog(const ui::PROPSHEETHEADERW* header) const {
  return tab_dialog_ ? tab_dialog_(header) : -1;
}

CommCtrlDll::CommCtrlDll(const char16_t* file_name) : LoadedDll(file_name) {
  property_sheet_ = Entry<ui::PropertySheetFn>(*this, "PropertySheet");
  create_page_ = Entry<ui::CreatePropertySheetPageFn>(*this, "CreatePropertySheetPage");
}

ui::INT_PTR CommCtrlDll::ShowPropertySheet(const ui::PROPSHEETHEADERW* header) const {
  return property_sheet_ ? property_sheet_(header) : -1;
}

ui::HPROPSHEETPAGE CommCtrlDll::CreatePage(const ui::PROPSHEETPAGEW* page) const {
  return create_page_ ? create_page_(page) : nullptr;
}
