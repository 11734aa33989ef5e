// --screenshot: saves the picture the monitor shows at given virtual times,
// in real-time and offline runs alike, as PNG files at RECORD_WIDTH x
// RECORD_HEIGHT (the recorder's 4:3 size, with the same layout and filter).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/outputs/picture_scaler.h"
#include "pc/host_hooks.h"

namespace sg::host {

class Screenshots : public pc::Monitor, public pc::Pacer {
public:
    Screenshots(std::vector<Screenshot> wanted, ScaleFilter filter);

    void show(const pc::Picture& picture) override;
    bool pace(uint64_t now_pit_clocks) override;

    // At the end of the run (virtual time `end`): takes what is due by then.
    // When the program ended by itself, the screen keeps its last picture,
    // so later times get that picture; when the machine was switched off,
    // they are reported as not taken.
    void finish(uint64_t end_pit_clocks, bool program_ended);

    // One line for each screenshot that could not be written or taken.
    const std::vector<std::string>& errors() const { return errors_; }

private:
    void take_through(uint64_t t);
    void save(const Screenshot& shot);

    std::vector<Screenshot> pending_;  // sorted by time
    ScaleFilter filter_;
    std::shared_ptr<const pc::Picture> current_;
    std::vector<std::string> errors_;
};

}  // namespace sg::host
