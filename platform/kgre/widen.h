#pragma once
// The engine's widening of geometric lines for drivers that draw only
// cosmetic ones: the stroke becomes an area that the engine fills.
#include "platform/kgre/export.h"
#include "platform/kgre/line_attrs.h"
#include "platform/kgre/path.h"

namespace kgre {

// Whether the engine widens a line of these attributes for a driver whose
// graphics capabilities are `caps`: a geometric line wider than a pixel,
// unless the driver draws wide lines itself.
KGRE_API bool EngineWidens(const LineAttrs* attrs, uint32_t caps);

// The area the path's stroke covers: a closed convex figure for each
// segment, join and end cap (curves flattened, dashes cut by the style),
// all turning the same way, so that a winding fill paints their union.
KGRE_API Path WidenPath(const Path& path, const LineAttrs& attrs);

}  // namespace kgre
