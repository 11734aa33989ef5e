#include "parts/run_sequence.h"

#include <array>

#include "parts/interlaced_objects.h"
#include "parts/ripple_logo.h"
#include "parts/swirl_portrait.h"
#include "parts/title_cards.h"
#include "show/demo.h"
#include "show/work_buffers.h"

namespace sg {

namespace {

void clear_work_buffers_step(Demo& demo) { clear_work_buffers(demo.m); }

constexpr std::array RUN_SEQUENCE = {
    RunStep{1, "clear_work_buffers", clear_work_buffers_step, std::nullopt},
    RunStep{2, "rippling logo", run_ripple_part, std::nullopt},
    RunStep{3, "interlaced objects", run_interlace_part, std::nullopt},
    RunStep{5, "swirling portrait", run_swirl_part, OverlayColours{0xFA, 0xA4, 0xAC}},
    RunStep{6, "title cards", run_title_cards_part, OverlayColours{0x11, 0x08, 0x18}},
};

// Steps not built yet have no row, so the numbers only need to rise.
constexpr bool steps_in_order() {
    for (std::size_t i = 0; i < RUN_SEQUENCE.size(); ++i) {
        if (RUN_SEQUENCE[i].step < 1) return false;
        if (i > 0 && RUN_SEQUENCE[i].step <= RUN_SEQUENCE[i - 1].step) return false;
    }
    return true;
}
static_assert(steps_in_order(), "the rows' step numbers are strictly increasing");

}  // namespace

std::span<const RunStep> run_sequence() { return RUN_SEQUENCE; }

}  // namespace sg
