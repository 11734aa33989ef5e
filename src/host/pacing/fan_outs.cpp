/*
 * Hands each hook call to the outputs added, in order; show goes by the answers the last wants
 * left in wanting_.
 */
#include "host/pacing/fan_outs.h"

namespace sg::host {

bool MonitorFanOut::wants(uint64_t t) {
    bool any = false;
    for (size_t i = 0; i < monitors_.size(); ++i) {
        // Asked even after another has said yes, since show needs each answer.
        wanting_[i] = monitors_[i]->wants(t);
        any = any || wanting_[i];
    }
    return any;
}

void MonitorFanOut::show(const pc::Picture& picture) {
    for (size_t i = 0; i < monitors_.size(); ++i)
        if (wanting_[i]) monitors_[i]->show(picture);
}

void SpeakerFanOut::play(const int16_t* frames, size_t frame_count, uint32_t rate_hz,
                         uint64_t first_frame_time) {
    for (pc::Speaker* s : speakers_) s->play(frames, frame_count, rate_hz, first_frame_time);
}

bool PacerChain::pace(uint64_t now) {
    // The first refusal ends the round; later pacers are not asked.
    for (pc::Pacer* p : pacers_)
        if (!p->pace(now)) return false;
    return true;
}

}  // namespace sg::host
