// The one service on the work buffers that the driver and the parts share.
// The buffers themselves are in the memory map.
#pragma once

#include "layout/memory_map.h"

namespace sg::pc {
class Machine;
}

namespace sg {

// The five work buffers set to zero (327,680 bytes from 0x46BF); nothing
// after them is touched.
void clear_work_buffers(pc::Machine& m);

}  // namespace sg
