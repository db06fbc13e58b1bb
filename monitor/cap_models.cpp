/*
 * Finds a model's index by searching one fixed table for its name, and uses the index to fetch the
 * name or capability file.
 */
#include "monitor/cap_models.h"

#include <string_view>

namespace {

// A row's position is its model index, so reordering rows renumbers the models. Files may be
// shared: indexes 0 and 2 both give MODCAP1.CVC.
constexpr struct {
  const char16_t* name;
  const char16_t* file;
} kModels[kModelCount] = {
    {u"CV Brevant B87 Printer", u"MODCAP1.CVC"}, {u"CV Brevant C10 Printer", u"MODCAP2.CVC"},
    {u"CV Brevant C11 Printer", u"MODCAP1.CVC"}, {u"QRT VX40 Printer", u"MODCAP3.CVC"},
    {u"CV Brevant C12 Printer", u"MODCAP4.CVC"}, {u"CV Pellam Printer", u"MODCAP5.CVC"},
};

}  // namespace

uint16_t CapModelIndex(const char16_t* model_name) {
  if (!model_name) return kNoModel;
  const std::u16string_view name(model_name);
  for (int i = 0; i < kModelCount; ++i)
    if (name == kModels[i].name) return uint16_t(i);
  return kNoModel;
}

// kNoModel, 254, lies past the table and so gives null here.
const char16_t* CapModelName(uint16_t index) { return index < kModelCount ? kModels[index].name : nullptr; }
const char16_t* CapFileName(uint16_t index) { return index < kModelCount ? kModels[index].file : nullptr; }
