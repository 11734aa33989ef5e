// Where each seek goes from a moment of the show, by a small table of steps.
#include <gtest/gtest.h>

#include "host/seek/seek_keys.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

TEST(SeekTarget, TenSecondsThePartsAndTheBeginning) {
    ShowTimes t;
    t.parts = {{1, "start", 2 * HZ, 2 * HZ + HZ / 200}, {2, "ripple", 2 * HZ + HZ / 200, 14 * HZ},
               {3, "objects", 14 * HZ, 30 * HZ}, {4, "credits", 30 * HZ, 70 * HZ}};
    t.end_pit_clocks = 71 * HZ;
    ShowTimes unknown_end = t;
    unknown_end.end_pit_clocks.reset();
    struct Case {
        Seek seek;
        uint64_t now;
        uint64_t want;
        const ShowTimes* times;
    };
    const Case cases[] = {
        {Seek::back, 25 * HZ, 15 * HZ, &t},
        {Seek::back, 3 * HZ, 0, &t},                   // not before power-on
        {Seek::forward, 25 * HZ, 35 * HZ, &t},
        {Seek::forward, 65 * HZ, 71 * HZ, &t},         // not past the end
        {Seek::forward, 65 * HZ, 75 * HZ, &unknown_end},
        {Seek::beginning, 50 * HZ, 0, &t},
        {Seek::next_part, 20 * HZ, 30 * HZ, &t},
        {Seek::next_part, 14 * HZ, 30 * HZ, &t},       // from a part's very start: the next one
        {Seek::next_part, HZ, 2 * HZ, &t},             // before the first step
        {Seek::next_part, 50 * HZ, 71 * HZ, &t},       // after the last: the end
        {Seek::next_part, 50 * HZ, 50 * HZ, &unknown_end},
        {Seek::previous_part, 20 * HZ, 14 * HZ, &t},   // well into a part: its own start
        {Seek::previous_part, 15 * HZ, 2 * HZ + HZ / 200, &t},  // just after its start: the one before
        {Seek::previous_part, 3 * HZ, 2 * HZ, &t},
        {Seek::previous_part, HZ, 0, &t},              // before any step
    };
    for (const Case& c : cases)
        EXPECT_EQ(seek_target(c.seek, c.now, *c.times), c.want) << int(c.seek) << " from " << c.now / HZ;
}

}  // namespace
}  // namespace sg::host
