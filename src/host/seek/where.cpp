#include "host/seek/where.h"

#include <optional>

#include "parts/run_sequence.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr uint64_t MAX_SECONDS = 86'400;  // a day of virtual time

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_folded(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

bool equal_folded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && starts_with_folded(a, b);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

constexpr uint64_t MAX_FRACTION_DIGITS = 9;  // a nanosecond, far below one PIT clock

// Digits with an optional fraction ("12", "12.5"; no sign, no exponent) as
// PIT clocks, rounded to the nearest, in whole numbers throughout.
std::optional<uint64_t> decimal_pit_clocks(std::string_view text) {
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (!all_digits(whole) || (dot != std::string_view::npos && !all_digits(fraction))) return std::nullopt;
    // Past six significant digits it is more than a day anyway.
    const size_t first = whole.find_first_not_of('0');
    const std::string_view significant = first == std::string_view::npos ? std::string_view() : whole.substr(first);
    if (significant.size() > 6) return std::nullopt;
    uint64_t seconds = 0;
    for (char c : significant) seconds = seconds * 10 + uint64_t(c - '0');
    uint64_t numerator = 0, denominator = 1;
    for (size_t i = 0; i < fraction.size() && i < MAX_FRACTION_DIGITS; ++i) {
        numerator = numerator * 10 + uint64_t(fraction[i] - '0');
        denominator *= 10;
    }
    return seconds * pc::PIT_INPUT_HZ + (numerator * pc::PIT_INPUT_HZ + denominator / 2) / denominator;
}

// "12", "12.5", "12s", "12.5s" or "m:ss[.f]" as PIT clocks (a plain whole
// number is taken for a step before this is asked), nothing for anything
// else.
std::optional<uint64_t> parse_time(std::string_view text) {
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view minutes = text.substr(0, colon), rest = text.substr(colon + 1);
        const auto m = decimal_pit_clocks(minutes);
        const auto s = decimal_pit_clocks(rest);
        if (!all_digits(minutes) || !m || !s || rest.size() < 2 || !is_digit(rest[1]) ||
            *s >= 60 * pc::PIT_INPUT_HZ)
            return std::nullopt;
        return *m * 60 + *s;
    }
    if (text.ends_with('s') || text.ends_with('S')) return decimal_pit_clocks(text.substr(0, text.size() - 1));
    return decimal_pit_clocks(text);
}

// Whether `prefix` begins the name or one of its words (after a space, an
// underscore or a hyphen).
bool names_part(std::string_view name, std::string_view prefix) {
    for (size_t at = 0; at < name.size(); ++at) {
        const bool word_start = at == 0 || name[at - 1] == ' ' || name[at - 1] == '_' || name[at - 1] == '-';
        if (word_start && starts_with_folded(name.substr(at), prefix)) return true;
    }
    return false;
}

std::string trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

}  // namespace

std::vector<std::string_view> run_sequence_names() {
    std::vector<std::string_view> names;
    for (const RunStep& step : run_sequence()) names.push_back(step.name);
    return names;
}

std::string part_names_text(std::span<const std::string_view> names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += ", ";
        text += std::to_string(i + 1) + " " + std::string(names[i]);
    }
    return text;
}

WhereParse parse_where(std::string_view raw, std::span<const std::string_view> names, PlainNumber plain) {
    WhereParse result;
    const std::string text = trimmed(raw);
    const std::string valid = "; the parts are " + part_names_text(names) +
                              ", or give a time in seconds such as 12.5 or 90s";
    auto fail = [&](std::string why) {
        result.error = std::move(why) + valid;
        return result;
    };
    if (text.empty()) return fail("the place is empty");

    if (all_digits(text) && plain == PlainNumber::step) {
        const size_t digits_limit = 6;  // far above any step count, and no overflow
        const long long step = text.size() > digits_limit ? -1 : std::stoll(text);
        if (step < 1 || step > (long long)names.size())
            return fail("there is no step " + text + " (a time needs a decimal point or an s: " + text + "s)");
        result.where = {Where::Kind::step, 0, int(step)};
        return result;
    }
    if (const auto t = parse_time(text)) {
        if (*t > MAX_SECONDS * pc::PIT_INPUT_HZ) return fail("'" + text + "' is more than a day");
        result.where = {Where::Kind::time, *t, 0};
        return result;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (equal_folded(names[i], text)) {
            result.where = {Where::Kind::step, 0, int(i + 1)};
            return result;
        }
    }
    std::vector<size_t> matches;
    for (size_t i = 0; i < names.size(); ++i)
        if (names_part(names[i], text)) matches.push_back(i);
    if (matches.size() == 1) {
        result.where = {Where::Kind::step, 0, int(matches[0] + 1)};
        return result;
    }
    if (matches.empty()) return fail("no part is called '" + text + "'");
    std::string which;
    for (size_t i : matches) which += (which.empty() ? "" : ", ") + std::to_string(i + 1) + " " + std::string(names[i]);
    result.error = "'" + text + "' could be any of " + which + "; give more of the name or the step number";
    return result;
}

}  // namespace sg::host
