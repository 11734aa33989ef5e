#include "cli/option_parser.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace sg::cli {

bool ParsedLine::has(size_t spec) const {
    return std::any_of(options.begin(), options.end(),
                       [spec](const ParsedOption& o) { return o.spec == spec; });
}

namespace {

std::string shown(const OptionSpec& s) { return "--" + std::string(s.name); }

}  // namespace

ParsedLine parse_options(std::span<const std::string> args, std::span<const OptionSpec> specs,
                         bool allow_positional) {
    ParsedLine line;
    auto fail = [&line](std::string message) {
        line.error = std::move(message);
        return line;
    };
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const bool plain = options_ended || arg == "-" || !arg.starts_with("-");
        if (plain) {
            if (!allow_positional) return fail("unexpected argument '" + std::string(arg) + "'");
            line.positional.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        size_t found = specs.size();
        std::optional<std::string_view> inline_value;
        if (arg.starts_with("--")) {
            std::string_view name = arg.substr(2);
            if (const size_t eq = name.find('='); eq != std::string_view::npos) {
                inline_value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            for (size_t k = 0; k < specs.size(); ++k)
                if (specs[k].name == name) found = k;
            if (found == specs.size()) return fail("unknown option --" + std::string(name));
        } else {
            // A short option stands alone: "-h", never "-hV" or "-x3".
            for (size_t k = 0; k < specs.size(); ++k)
                if (arg.size() == 2 && specs[k].short_name != 0 && arg[1] == specs[k].short_name)
                    found = k;
            if (found == specs.size()) return fail("unknown option " + std::string(arg));
        }
        const OptionSpec& spec = specs[found];
        ParsedOption option{found, {}};
        if (spec.takes_value()) {
            if (inline_value) {
                option.value = std::string(*inline_value);
            } else if (i + 1 < args.size()) {
                option.value = args[++i];
            } else {
                return fail(shown(spec) + " needs a value (" + std::string(spec.value_name) + ")");
            }
        } else if (inline_value) {
            return fail(shown(spec) + " takes no value");
        }
        line.options.push_back(std::move(option));
    }
    return line;
}

std::string wrap_text(std::string_view text, size_t column, size_t width) {
    std::string out;
    size_t line = column;
    bool first = true;
    while (!text.empty()) {
        const size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view{} : text.substr(space + 1);
        if (!first && line + 1 + word.size() > width) {
            out += "\n" + std::string(column, ' ');
            line = column;
        } else if (!first) {
            out += ' ';
            ++line;
        }
        out += word;
        line += word.size();
        first = false;
    }
    return out;
}

std::string options_help(std::span<const OptionSpec> specs, size_t column) {
    std::string text;
    for (const OptionSpec& s : specs) {
        std::string left = s.short_name ? std::string("  -") + s.short_name + ", " : "      ";
        left += shown(s);
        if (s.takes_value()) left += " " + std::string(s.value_name);
        if (left.size() + 1 < column) {
            left.resize(column, ' ');
        } else {
            left += "\n" + std::string(column, ' ');
        }
        text += left + wrap_text(s.help, column, HELP_WIDTH) + "\n";
    }
    return text;
}

std::optional<long long> parse_whole_number(std::string_view text, long long min, long long max) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < min || value > max) return std::nullopt;
    return value;
}

std::optional<double> parse_decimal(std::string_view text) {
    if (text.empty() || text.size() > 32 || text.front() == '.' || text.back() == '.') return std::nullopt;
    if (std::count(text.begin(), text.end(), '.') > 1) return std::nullopt;
    for (char c : text)
        if ((c < '0' || c > '9') && c != '.') return std::nullopt;
    // Digits and one point only, so strtod reads it all, in any locale whose
    // point is '.' (the programs never set another); it rounds correctly.
    const std::string digits(text);
    return std::strtod(digits.c_str(), nullptr);
}

const char* version() { return SANDGLASS_VERSION; }

}  // namespace sg::cli
