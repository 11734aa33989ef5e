// The run as the driver frames it: the steps of the run sequence in their
// order, the interrupt masks through the run and after it, and the end of the
// music at shutdown.
#include <gtest/gtest.h>

#include "parts/run_sequence.h"
#include "support/show_recorder.h"

namespace sg {
namespace {

constexpr uint8_t MASTER_MASK_AT_START = test_support::SHARED_MASTER_MASK_AT_START;
constexpr uint8_t SLAVE_MASK_AT_START = test_support::SHARED_SLAVE_MASK_AT_START;

const test_support::RecordedShow& show() { return test_support::shared_show(int(run_sequence().size())); }

TEST(RunSequence, EveryStepRunsOnceInTableOrderAndTheShowEndsNormally) {
    const auto& s = show();
    EXPECT_EQ(s.status, 0);
    ASSERT_EQ(s.steps.size(), run_sequence().size());
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
        EXPECT_EQ(s.steps[i].step, int(i) + 1);
        EXPECT_EQ(s.steps[i].name, run_sequence()[i].name);
        // The overlay sprite's preparation counts inside the step it is for.
        if (i > 0) {
            EXPECT_EQ(s.steps[i].start, s.steps[i - 1].end) << "nothing happens between two steps";
        }
    }
}

TEST(RunSequence, TheKeyboardAndTheSecondControllerStayMaskedInEveryFrame) {
    std::size_t frames = 0;
    for (const auto& step : show().steps)
        for (const auto& f : step.frames) {
            ASSERT_TRUE(f.master_mask & 0x02) << "step " << step.step << " at " << f.time;
            ASSERT_EQ(f.slave_mask, 0xFF) << "step " << step.step << " at " << f.time;
            ++frames;
        }
    EXPECT_GT(frames, 500u);
}

TEST(RunSequence, ShutdownPutsBothMasksBackAsTheShowFoundThem) {
    EXPECT_EQ(show().final_master_mask, MASTER_MASK_AT_START);
    EXPECT_EQ(show().final_slave_mask, SLAVE_MASK_AT_START);
}

TEST(RunSequence, TheMusicIsStoppedTwiceWithARetraceBetween) {
    // music_stop ends by setting the timer back to its 18.2 Hz rate: a write of
    // 34h to port 43h. Between the two, the retrace bit of port 3DAh must be
    // seen to rise and fall.
    const auto& ports = show().shutdown_ports;
    std::vector<std::size_t> stops;
    for (std::size_t i = 0; i < ports.size(); ++i)
        if (ports[i].write && ports[i].port == 0x43 && ports[i].value == 0x34) stops.push_back(i);
    ASSERT_EQ(stops.size(), 2u);
    bool rose = false, fell = false;
    for (std::size_t i = stops[0]; i < stops[1]; ++i) {
        if (ports[i].write || ports[i].port != 0x3DA) continue;
        if (ports[i].value & 0x08) rose = true;
        else if (rose) fell = true;
    }
    EXPECT_TRUE(rose && fell);
}

}  // namespace
}  // namespace sg
