// The command-line conventions of Sandglass's programs, in one parser:
// "--name VALUE" and "--name=VALUE", a short form for some ("-h", "-V"),
// "--" ending the options, a lone "-" as a plain argument (standard input or
// output), and EXIT_USAGE (program/exit_status.h) for a bad command line. The parser only splits and
// checks the line against a table of options; what an option means is the
// caller's business.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sg::cli {

struct OptionSpec {
    std::string_view name;        // the long name, without "--"
    char short_name = 0;          // "-x" as well, or 0
    std::string_view value_name;  // empty: a switch without a value
    std::string_view help;        // one line for the help text
    bool takes_value() const { return !value_name.empty(); }
};

struct ParsedOption {
    size_t spec = 0;    // index into the table
    std::string value;  // empty for a switch
};

struct ParsedLine {
    std::vector<ParsedOption> options;  // in the order given
    std::vector<std::string> positional;
    std::string error;  // empty when the line is good
    bool ok() const { return error.empty(); }
    // Whether the option at table index `spec` was given.
    bool has(size_t spec) const;
};

// Splits `args` (without the program name) by the table. With
// `allow_positional` false, any plain argument is an error.
ParsedLine parse_options(std::span<const std::string> args, std::span<const OptionSpec> specs,
                         bool allow_positional);

// One line per option, "  -x, --name VALUE   help", the help text starting
// at `column`.
std::string options_help(std::span<const OptionSpec> specs, size_t column = 30);

// A whole decimal number min..max: digits only, no sign, no spaces, no
// leading "0x"; nothing when the text is anything else.
std::optional<long long> parse_whole_number(std::string_view text, long long min, long long max);

// The version of the Sandglass programs, "0.1.0".
const char* version();

}  // namespace sg::cli
