#include "host/seek/where.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "parts/run_sequence.h"
#include "pc/machine.h"

namespace sg::host {

namespace {

constexpr double MAX_SECONDS = 86'400.0;  // a day of virtual time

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

// Digits with an optional fraction: "12", "12.5"; no sign, no exponent.
std::optional<double> plain_decimal(std::string_view text) {
    const size_t dot = text.find('.');
    if (!all_digits(text.substr(0, dot))) return std::nullopt;
    if (dot != std::string_view::npos && !all_digits(text.substr(dot + 1))) return std::nullopt;
    // strtod, not from_chars: the web build's C++ library has no floating
    // from_chars (the programs keep the C locale: its decimal point is ".").
    const std::string digits(text);
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size()) return std::nullopt;
    return value;
}

// "12.5", "12s", "12.5s" or "m:ss[.f]" as seconds; nothing for a plain
// whole number (that names a step) or anything else.
std::optional<double> parse_time_seconds(std::string_view text) {
    if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view minutes = text.substr(0, colon), rest = text.substr(colon + 1);
        const auto m = plain_decimal(minutes);
        const auto s = plain_decimal(rest);
        if (!all_digits(minutes) || !m || !s || rest.size() < 2 || !is_digit(rest[1]) || *s >= 60.0)
            return std::nullopt;
        return *m * 60.0 + *s;
    }
    if (text.ends_with('s') || text.ends_with('S')) return plain_decimal(text.substr(0, text.size() - 1));
    if (text.find('.') == std::string_view::npos) return std::nullopt;
    return plain_decimal(text);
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

WhereParse parse_where(std::string_view raw, std::span<const std::string_view> names) {
    WhereParse result;
    const std::string text = trimmed(raw);
    const std::string valid = "; the parts are " + part_names_text(names) +
                              ", or give a time in seconds such as 12.5 or 90s";
    auto fail = [&](std::string why) {
        result.error = std::move(why) + valid;
        return result;
    };
    if (text.empty()) return fail("the place is empty");

    if (all_digits(text)) {
        const size_t digits_limit = 6;  // far above any step count, and no overflow
        const long long step = text.size() > digits_limit ? -1 : std::stoll(text);
        if (step < 1 || step > (long long)names.size())
            return fail("there is no step " + text + " (a time needs a decimal point or an s: " + text + "s)");
        result.where = {Where::Kind::step, 0, int(step)};
        return result;
    }
    if (const auto seconds = parse_time_seconds(text)) {
        if (*seconds > MAX_SECONDS) return fail("'" + text + "' is more than a day");
        result.where = {Where::Kind::time, uint64_t(std::llround(*seconds * double(pc::PIT_INPUT_HZ))), 0};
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
