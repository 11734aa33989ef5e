// Several of the host's hooks behind one: the pictures to each monitor that
// wants them, the sound to every speaker, the pacers asked in turn, and the
// --until limit. Every host (the window, the files, the web page) joins its
// outputs with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/host_hooks.h"

namespace sg::host {

// Each picture to the monitors that want it.
class MonitorFanOut : public pc::Monitor {
public:
    void add(pc::Monitor* m) {
        monitors_.push_back(m);
        wanting_.push_back(true);
    }
    bool wants(uint64_t time_pit_clocks) override;
    void show(const pc::Picture& picture) override;
    bool empty() const { return monitors_.empty(); }

private:
    std::vector<pc::Monitor*> monitors_;
    std::vector<bool> wanting_;  // as each answered at this retrace
};

class SpeakerFanOut : public pc::Speaker {
public:
    void add(pc::Speaker* s) { speakers_.push_back(s); }
    void play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
              uint64_t first_frame_time) override;
    bool empty() const { return speakers_.empty(); }

private:
    std::vector<pc::Speaker*> speakers_;
};

// Every pacer in order; the machine is switched off when one says so.
class PacerChain : public pc::Pacer {
public:
    void add(pc::Pacer* p) { pacers_.push_back(p); }
    bool pace(uint64_t now_pit_clocks) override;

private:
    std::vector<pc::Pacer*> pacers_;
};

// Switches the machine off at a virtual time (--until).
class UntilPacer : public pc::Pacer {
public:
    explicit UntilPacer(uint64_t limit) : limit_(limit) {}
    bool pace(uint64_t now_pit_clocks) override { return now_pit_clocks < limit_; }

private:
    uint64_t limit_;
};

}  // namespace sg::host
