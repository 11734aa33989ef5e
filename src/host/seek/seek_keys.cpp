/*
 * Works out a seek's target from the moment shown and the part times, stopping at 0 going back and
 * at a known end going forward.
 */
#include "host/seek/seek_keys.h"

#include <algorithm>

namespace sg::host {

uint64_t seek_target(Seek seek, uint64_t now, const ShowTimes& times) {
    const uint64_t end = times.end_pit_clocks.value_or(UINT64_MAX);
    switch (seek) {
    case Seek::back:
        return now > SEEK_STEP_PIT_CLOCKS ? now - SEEK_STEP_PIT_CLOCKS : 0;
    case Seek::forward:
        // With now at 100 s and the end at 105 s this gives 105 s; past the end, max keeps now.
        return std::min(now + SEEK_STEP_PIT_CLOCKS, std::max(end, now));
    case Seek::beginning:
        return 0;
    case Seek::previous_part: {
        const PartSpan* part = times.part_at(now);
        if (!part) return 0;
        if (now - part->start_pit_clocks > PART_RESTART_PIT_CLOCKS) return part->start_pit_clocks;
        // One clock before this part's start belongs to the part before it.
        const PartSpan* before = part->start_pit_clocks > 0 ? times.part_at(part->start_pit_clocks - 1) : nullptr;
        return before ? before->start_pit_clocks : 0;
    }
    case Seek::next_part:
        for (const PartSpan& p : times.parts)
            if (p.start_pit_clocks > now) return p.start_pit_clocks;
        return times.end_pit_clocks ? std::max(*times.end_pit_clocks, now) : now;
    }
    return now;
}

}  // namespace sg::host
