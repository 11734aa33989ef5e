// Runs the built show whole on a quiet machine with a fixed clock and keeps
// its account of itself: each step of the run sequence, each frame a part drew
// with its parameters (and the machine as it stood then), and each event
// between frames. One recording serves many tests.
#pragma once

#include <filesystem>
#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "music/music.h"
#include "parts/run_sequence.h"
#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/vga.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "support/quiet_machine.h"

namespace sg::test_support {

inline const std::filesystem::path BUILT_SHOW = std::filesystem::path(SANDGLASS_BINARY_DIR) / "sandglass";

struct RecordedFrame {
    int step = 0;
    uint64_t time = 0;        // PIT clocks
    uint16_t position = 0;    // the song position as the frame was drawn
    uint8_t master_mask = 0;  // the interrupt controllers' masks then
    uint8_t slave_mask = 0;
    std::map<std::string, int32_t, std::less<>> values;
    // The logged value of `key`; a key the part did not log is a fault of
    // the test or of the part, and throws (ending the recording loudly).
    int32_t operator[](std::string_view key) const {
        const auto it = values.find(key);
        if (it == values.end())
            throw std::out_of_range("step " + std::to_string(step) + " logged no \"" + std::string(key) + "\" in a frame");
        return it->second;
    }
    bool has(std::string_view key) const { return values.find(key) != values.end(); }
};

struct RecordedEvent {
    int step = 0;
    std::size_t next_frame = 0;  // index into the step's frames of the frame that followed
    std::string key;
    int32_t value = 0;
};

struct RecordedStep {
    int step = 0;
    std::string name;
    uint64_t start = 0, end = 0;
    uint16_t start_position = 0;
    bool planes_clear_at_end = false;  // every byte of video memory zero when the step returned
    std::vector<RecordedFrame> frames;
    std::vector<RecordedEvent> events;
    std::vector<std::pair<uint16_t, uint64_t>> cue_waits;  // cue, virtual time the wait ended
    uint64_t idle = 0;  // PIT clocks spent at cues and holding pictures
    std::vector<uint32_t> holds;  // ticks of each hold
};

struct RecordedShow {
    int status = -1;
    std::vector<RecordedStep> steps;
    uint8_t final_master_mask = 0, final_slave_mask = 0;
    // Every port access after the last step returned (the shutdown).
    std::vector<pc::Machine::PortAccess> shutdown_ports;

    const RecordedStep* step(int n) const {
        for (const RecordedStep& s : steps)
            if (s.step == n) return &s;
        return nullptr;
    }
};

// What a test may look at while the show runs, read-only.
struct ShowRecorderHooks {
    // After each frame is recorded, with its index in its step.
    std::function<void(const Demo&, const RecordedFrame&, std::size_t)> on_frame;
    // After each event is recorded.
    std::function<void(const Demo&, const RecordedEvent&)> on_event;
};

class ShowRecorder : public TimelineObserver, public PartLog {
public:
    ShowRecorder(pc::Machine& m, RecordedShow& out, int last_step, ShowRecorderHooks hooks = {})
        : m_(m), out_(out), last_step_(last_step), hooks_(std::move(hooks)) {}

    void step_started(int step, std::string_view name, uint64_t t, uint16_t position) override {
        RecordedStep s;
        s.step = step;
        s.name = std::string(name);
        s.start = t;
        s.start_position = position;
        out_.steps.push_back(std::move(s));
    }
    void step_ended(int step, uint64_t t, uint16_t, uint32_t) override {
        RecordedStep& s = out_.steps.back();
        s.end = t;
        const auto vram = m_.vga().memory();
        s.planes_clear_at_end = std::all_of(vram.begin(), vram.end(), [](uint8_t b) { return b == 0; });
        if (step == last_step_)
            m_.set_port_observer([this](const pc::Machine::PortAccess& a) { out_.shutdown_ports.push_back(a); });
    }
    void cue_waited(uint16_t cue, uint64_t start, uint64_t end, uint16_t, bool) override {
        out_.steps.back().cue_waits.emplace_back(cue, end);
        out_.steps.back().idle += end - start;
    }
    void held(uint32_t ticks, uint64_t start, uint64_t end) override {
        out_.steps.back().holds.push_back(ticks);
        out_.steps.back().idle += end - start;
    }
    void frame(const Demo& demo, std::initializer_list<PartValue> values) override {
        RecordedStep& s = out_.steps.back();
        RecordedFrame f;
        f.step = s.step;
        f.time = demo.m.now();
        f.position = song_position(demo.music);
        f.master_mask = demo.m.pic().master_mask();
        f.slave_mask = demo.m.pic().slave_mask();
        for (const PartValue& v : values) f.values.emplace(std::string(v.key), v.value);
        s.frames.push_back(std::move(f));
        if (hooks_.on_frame) hooks_.on_frame(demo, s.frames.back(), s.frames.size() - 1);
    }
    void event(const Demo& demo, std::string_view key, int32_t value) override {
        RecordedStep& s = out_.steps.back();
        s.events.push_back({s.step, s.frames.size(), std::string(key), value});
        if (hooks_.on_event) hooks_.on_event(demo, s.events.back());
    }

private:
    pc::Machine& m_;
    RecordedShow& out_;
    int last_step_;
    ShowRecorderHooks hooks_;
};

// The whole show, once. `before` runs on the machine before the program
// starts (to set what the show should find there).
inline RecordedShow record_show(int last_step, pc::MachineSettings settings = quiet_machine(),
                                const std::function<void(pc::Machine&)>& before = {},
                                ShowRecorderHooks hooks = {}) {
    if (settings.program_path.empty()) settings.program_path = BUILT_SHOW;
    settings.power_on_hundredths = 12 * 360'000;
    pc::Machine m(settings);
    if (before) before(m);
    RecordedShow show;
    ShowRecorder recorder(m, show, last_step, std::move(hooks));
    try {
        run_demo(m, &recorder, &recorder);
    } catch (const pc::ProgramEnded& end) {
        show.status = end.code;
    }
    m.set_port_observer({});
    show.final_master_mask = m.pic().master_mask();
    show.final_slave_mask = m.pic().slave_mask();
    return show;
}

// The number of the run sequence's step of this name; throws for a name the
// run sequence does not have.
inline int step_number(std::string_view name) {
    for (const RunStep& s : run_sequence())
        if (s.name == name) return s.step;
    throw std::out_of_range("no step \"" + std::string(name) + "\" in the run sequence");
}

// The byte the mode-13h screen shows at q: chain-4 keeps it in plane q mod 4
// at offset q with its low two bits clear.
inline uint8_t mode13h_screen_byte(const pc::Vga& vga, uint32_t q) {
    return vga.plane_byte(int(q & 3), uint16_t(q & ~3u));
}

// One recording of the whole show that every test file of a test program
// shares, so that the show runs once per program (the program is registered
// with CTest as one test). Files add what they look at while it runs with
// add_frame_hook at namespace scope, before any test asks for the recording.
// The PC is the quiet machine with the interrupt masks below set before the
// program starts, so that the tests of the masks see them put back.
constexpr uint8_t SHARED_MASTER_MASK_AT_START = 0xBC;  // the timer and the keyboard unmasked
constexpr uint8_t SHARED_SLAVE_MASK_AT_START = 0x5A;

inline std::vector<std::function<void(const Demo&, const RecordedFrame&, std::size_t)>>& shared_frame_hooks() {
    static std::vector<std::function<void(const Demo&, const RecordedFrame&, std::size_t)>> hooks;
    return hooks;
}

inline bool add_frame_hook(std::function<void(const Demo&, const RecordedFrame&, std::size_t)> hook) {
    shared_frame_hooks().push_back(std::move(hook));
    return true;
}

// `last_step` is the run sequence's last step, after which the shutdown's
// port accesses are kept.
inline const RecordedShow& shared_show(int last_step) {
    static const RecordedShow recorded = [last_step] {
        ShowRecorderHooks hooks;
        hooks.on_frame = [](const Demo& demo, const RecordedFrame& f, std::size_t index) {
            for (const auto& hook : shared_frame_hooks()) hook(demo, f, index);
        };
        return record_show(last_step, quiet_machine(), [](pc::Machine& m) {
            m.out8(0x21, SHARED_MASTER_MASK_AT_START);
            m.out8(0xA1, SHARED_SLAVE_MASK_AT_START);
        }, hooks);
    }();
    return recorded;
}

}  // namespace sg::test_support
