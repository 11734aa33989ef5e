// The viewer's controls on the page: pause and seek, taken from the page's
// keys and buttons during the browser's turns and acted on by the machine at
// its next safe point, as a pacer at the front of the run's chain:
//
// - a pause holds the machine once it is past its run-up, so virtual time
//   stands still, giving the browser its turns meanwhile;
// - a seek forward moves the run-up's start on: the machine runs on unpaced
//   and unseen to the target;
// - a seek back switches this machine off; the page's run starts a new one
//   from power-on with the same settings (the same show), unpaced to the
//   target.
//
// Either way `cut` is called first with the target, for the page to drop the
// pictures and sound still waiting. During a run-up the browser still gets
// its turn now and then, so that the page answers while it seeks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "host/seek/run_up.h"
#include "pc/host_hooks.h"

namespace sg::web {

class PagePacer;

class PageControl : public pc::Pacer {
public:
    PageControl(PagePacer& page, std::function<void(uint64_t target_pit_clocks)> cut)
        : page_(page), cut_(std::move(cut)) {}

    void request_seek(uint64_t target_pit_clocks) { seek_ = target_pit_clocks; }
    void set_paused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }
    void switch_off() { switch_off_ = true; }

    // The run-up of the machine now running.
    void attach(host::RunUp* run_up) { run_up_ = run_up; }
    bool pace(uint64_t now_pit_clocks) override;
    // After a run was switched off for a seek back: its target (once).
    std::optional<uint64_t> take_restart();

private:
    PagePacer& page_;
    std::function<void(uint64_t)> cut_;
    host::RunUp* run_up_ = nullptr;
    std::optional<uint64_t> seek_;
    std::optional<uint64_t> restart_;
    bool paused_ = false;
    bool switch_off_ = false;
};

}  // namespace sg::web
