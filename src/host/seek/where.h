// A place in the show as a viewer names it (--start-at, --until, the web
// page's start=): a virtual time, a step of the run sequence by its number,
// or a part by its name or an unambiguous prefix of it.
//
//   12.5  12.5s  90s  1:30  1:30.25   a time: seconds with a decimal point or
//                                     an "s", or minutes:seconds
//   11                                a step number (a plain whole number)
//   endless zoom  zoom  ENDLESS       a name, whole or a prefix of it or of
//                                     one of its words, in any case
//
// A whole name is taken before prefixes, so a name that begins another stays
// reachable. Where a plain number has long meant seconds (--until), it may
// keep that meaning. Needs the run sequence's names only; no machine runs
// here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sg::host {

struct Where {
    enum class Kind { time, step };
    Kind kind = Kind::time;
    uint64_t t_pit_clocks = 0;  // for a time
    int step = 0;               // for a step, 1..the step count
    bool operator==(const Where&) const = default;
};

struct WhereParse {
    Where where;
    std::string error;  // empty when the text named a place
    bool ok() const { return error.empty(); }
};

// What a plain whole number ("11") names.
enum class PlainNumber { step, seconds };

// `names[i]` is the name of step i + 1. The error says what was wrong and
// lists the valid parts.
WhereParse parse_where(std::string_view text, std::span<const std::string_view> names,
                       PlainNumber plain = PlainNumber::step);

// The run sequence's names, step 1 first.
std::vector<std::string_view> run_sequence_names();

// "1 clear_work_buffers, 2 rippling logo, ...": the parts a place may name.
std::string part_names_text(std::span<const std::string_view> names);

}  // namespace sg::host
