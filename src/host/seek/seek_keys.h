// Where a viewer's seek goes, the same for every host's keys: 10 s back or
// forward, the previous or next part's start, the beginning.
#pragma once

#include <cstdint>

#include "host/seek/show_times.h"

namespace sg::host {

enum class Seek { back, forward, previous_part, next_part, beginning };

constexpr uint64_t SEEK_STEP_PIT_CLOCKS = 1'193'182ull * 10;  // 10 s
// Going to the previous part from more than this far into a part goes to
// that part's own start instead, as players do with chapters.
constexpr uint64_t PART_RESTART_PIT_CLOCKS = 1'193'182ull * 2;  // 2 s

// The virtual time a seek from `now` (the moment being shown) goes to. Never
// past the program's end when that is known; a next part after the last is
// the end (or nowhere: `now` itself, when the end is not known).
uint64_t seek_target(Seek seek, uint64_t now_pit_clocks, const ShowTimes& times);

}  // namespace sg::host
