#pragma once
// The error the driver logged last in the shared "Common" settings, where
// the status monitor reads it: its status and the source file that set it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "comsvc/cis_store.h"

namespace gfxtest {

inline void ExpectLoggedError(int32_t status, const std::u16string& source_file) {
  CISErr err = 0;
  CrossInstanceStore common(&err, u"Common", kCISMain);
  ASSERT_EQ(err, 0);
  EXPECT_EQ(int32_t(common.RetrieveDWord(u"ErrorGlobalReturn")), status);
  char16_t file[64] = {};
  ASSERT_EQ(common.RetrieveStr(u"ErrorSourceFile", file, 64), 0);
  EXPECT_EQ(std::u16string(file), source_file);
}

}  // namespace gfxtest
