// The viewer's pause and seeks on the machine's thread, against a stand-in
// program in mode 13h: seeks forward and back land within one video frame of
// their target, and a pause holds the virtual clock still.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <functional>
#include <thread>

#include "host/seek/player_control.h"
#include "host/session.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
constexpr uint64_t FRAME = HZ / 70;  // mode 13h retraces at 70 Hz

// Mode 13h, then busy for 20 s of virtual time.
void stand_in(pc::Machine& m) {
    pc::Regs r;
    r.set_ax(0x0013);
    m.int86(0x10, r);
    while (m.now() < 20 * HZ) m.cpu_spend(20'000);
}

struct Pictures : pc::Monitor {
    std::mutex mutex;
    std::vector<uint64_t> times;
    void show(const pc::Picture& p) override {
        std::lock_guard lock(mutex);
        times.push_back(p.time_pit_clocks);
    }
    uint64_t last() {
        std::lock_guard lock(mutex);
        return times.empty() ? 0 : times.back();
    }
    std::vector<uint64_t> copy() {
        std::lock_guard lock(mutex);
        return times;
    }
};

// Records the virtual time reached.
struct Reached : pc::Pacer {
    std::atomic<uint64_t> reached{0};
    bool pace(uint64_t now) override {
        reached.store(now);
        return true;
    }
};

// Lets virtual time run at about ten times the wall clock once past the
// run-up, so that the test can act while the machine runs.
struct SlowPacer : pc::Pacer {
    bool pace(uint64_t) override {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        return true;
    }
};

// The window's waits: a held machine sleeps a moment between looks.
PlayerControl::Waits sleeping() {
    return {[](uint64_t) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }};
}

void wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 20'000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(done());
}

// One run from `start` with the control at the front of the chain, on a
// thread; returns whether its program ended (false: switched off).
struct ControlledRun {
    Pictures pictures;
    Reached pacer;
    SlowPacer slow;
    std::thread thread;
    std::atomic<bool> done{false};

    ControlledRun(PlayerControl& control, uint64_t start) {
        thread = std::thread([this, &control, start] {
            RunUp run_up(&pictures, nullptr, &slow, start);
            control.attach(&run_up);
            PacerChain chain;
            chain.add(&pacer);
            chain.add(&control);
            chain.add(&run_up);
            pc::HostHooks hooks;
            hooks.monitor = &run_up;
            hooks.pacer = &chain;
            pc::MachineSettings settings;
            settings.gus_present = false;
            pc::Machine machine(settings, hooks);
            run_program(machine, run_up.watching(stand_in));
            control.attach(nullptr);
            done.store(true);
        });
    }
    ~ControlledRun() { thread.join(); }
};

// The pictures shown after `after` begin just before the target, and the
// one on screen at the target (the newest at or before it) is less than a
// frame before it; from there on they follow one retrace apart.
void expect_lands_on(const std::vector<uint64_t>& times, uint64_t after, uint64_t target) {
    auto first = std::find_if(times.begin(), times.end(), [&](uint64_t t) { return t > after; });
    ASSERT_NE(first, times.end());
    EXPECT_GE(*first + RunUp::LOOKBEHIND_PIT_CLOCKS, target) << "a picture of the run-up was shown";
    auto on_screen = std::find_if(first, times.end(), [&](uint64_t t) { return t > target; });
    ASSERT_NE(on_screen, first) << "no picture was on screen at the target";
    --on_screen;
    EXPECT_LT(target - *on_screen, FRAME) << "landed " << double(target - *on_screen) / HZ * 1000 << " ms before";
    for (auto next = first + 1; next != times.end() && next < first + 50; ++next)
        EXPECT_LE(*next - *(next - 1), FRAME + 1);
}

TEST(PlayerControl, ASeekForwardRunsOnUnseenAndLandsWithinAFrame) {
    std::vector<uint64_t> cuts;
    PlayerControl control(sleeping(), [&](uint64_t target) { cuts.push_back(target); });
    ControlledRun run(control, 0);
    wait_until([&] { return run.pictures.last() > HZ; });
    const uint64_t asked_at = run.pictures.last();
    const uint64_t target = 7 * HZ + 1234;
    control.request_seek(target);
    wait_until([&] { return run.pictures.last() > target + HZ / 2; });
    control.switch_off();
    wait_until([&] { return run.done.load(); });
    EXPECT_EQ(cuts, std::vector<uint64_t>{target});
    EXPECT_FALSE(control.take_restart());  // the same machine went on
    const std::vector<uint64_t> times = run.pictures.copy();
    // Nothing of the run-up was shown but the last retrace before the target.
    for (uint64_t t : times)
        EXPECT_TRUE(t <= asked_at + HZ / 10 || t + RunUp::LOOKBEHIND_PIT_CLOCKS >= target) << double(t) / HZ;
    expect_lands_on(times, asked_at + HZ / 10, target);
}

TEST(PlayerControl, ASeekBackStartsANewMachineThatLandsWithinAFrame) {
    PlayerControl control(sleeping());
    uint64_t target = 0;
    {
        ControlledRun first(control, 0);
        wait_until([&] { return first.pictures.last() > 3 * HZ; });
        target = HZ + 777;
        control.request_seek(target);
        wait_until([&] { return first.done.load(); });  // switched off for the restart
    }
    const auto restart = control.take_restart();
    ASSERT_TRUE(restart);
    EXPECT_EQ(*restart, target);
    ControlledRun second(control, *restart);
    wait_until([&] { return second.pictures.last() > target + HZ / 2; });
    control.switch_off();
    wait_until([&] { return second.done.load(); });
    expect_lands_on(second.pictures.copy(), 0, target);
}

TEST(PlayerControl, APauseHoldsTheVirtualClockStillUntilResumed) {
    PlayerControl control(sleeping());
    ControlledRun run(control, 0);
    wait_until([&] { return run.pacer.reached.load() > HZ; });
    control.set_paused(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // to its next safe point
    const uint64_t held = run.pacer.reached.load();
    const size_t pictures = run.pictures.copy().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 3 s of virtual time, were it running
    EXPECT_EQ(run.pacer.reached.load(), held);
    EXPECT_EQ(run.pictures.copy().size(), pictures);
    control.set_paused(false);
    wait_until([&] { return run.pacer.reached.load() > held + HZ / 10; });
    control.switch_off();
    wait_until([&] { return run.done.load(); });
}

TEST(PlayerControl, APauseDuringARunUpWaitsUntilTheTargetIsReached) {
    // The page's waits: the browser's turns during the run-up, and the
    // moment held at while paused.
    std::atomic<int> run_up_turns{0};
    std::atomic<uint64_t> held_at{0};
    PlayerControl control({[&](uint64_t now) {
                               held_at.store(now);
                               std::this_thread::sleep_for(std::chrono::milliseconds(5));
                           },
                           [&] { ++run_up_turns; }});
    control.set_paused(true);
    ControlledRun run(control, 5 * HZ);  // starts paused, far from its start
    wait_until([&] { return run.pacer.reached.load() >= 5 * HZ; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint64_t held = run.pacer.reached.load();
    EXPECT_LT(held, 5 * HZ + HZ / 100);  // held at the first safe point past its start
    EXPECT_GE(held_at.load(), 5 * HZ);
    EXPECT_GT(run_up_turns.load(), 0) << "the run-up never handed out a turn";
    expect_lands_on(run.pictures.copy(), 0, 5 * HZ);
    control.switch_off();
    wait_until([&] { return run.done.load(); });
}

}  // namespace
}  // namespace sg::host
