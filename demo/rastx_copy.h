#pragma once
#include <string>

#include "comsvc/cs_module.h"
#include "plugins/rastx/rastx.h"

namespace demo {

// Sends colour bands through the external renderer RASTX, loaded by name
// ("RASTX.DLL"): each band is copied into the job's colour band with a
// blit of code 0xCC from a 24-bit source, as the page recorder's playback
// does with pictures.
class RastxCopy {
 public:
  RastxCopy() = default;
  ~RastxCopy();
  RastxCopy(const RastxCopy&) = delete;
  RastxCopy& operator=(const RastxCopy&) = delete;

  bool Load(std::string* error);
  // Copies `source` (three planes of bytes) over `band` of the same size.
  bool Copy(DeviceContext* dc, BITMAP_OBJ& source, BITMAP_OBJ& band, std::string* error);

 private:
  CSModule module_ = nullptr;
  RPCAPS caps_{};
};

}  // namespace demo
