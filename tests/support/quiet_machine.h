// The machine most tests run on: the default PC without the sound card, so
// that nothing but the unit under test makes time pass or produces output.
#pragma once

#include "pc/settings.h"

namespace sg::test_support {

inline pc::MachineSettings quiet_machine() {
    pc::MachineSettings s;
    s.gus_present = false;
    return s;
}

}  // namespace sg::test_support
