// The run sequence: the fixed order of everything the show does after start-up,
// one row a step. The driver runs the rows in order and knows the parts only
// through this table. A row may ask for a new overlay sprite, in that step's
// three colours, prepared before the step runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace sg {

struct Demo;

// The colours the overlay sprite's values 1, 2 and 3 take in one part.
struct OverlayColours {
    uint8_t first, second, third;
};

struct RunStep {
    int step;                 // 1..13
    std::string_view name;    // as the timeline shows it
    void (*run)(Demo&);       // the part's run entry; parts that use the frame store read demo.driver.xms
    std::optional<OverlayColours> sprite;  // prepare_overlay_sprite before the step, in these colours
};

// The steps built so far, in run order.
std::span<const RunStep> run_sequence();

}  // namespace sg
