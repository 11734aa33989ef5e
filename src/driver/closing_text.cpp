#include "driver/closing_text.h"

#include <cassert>

namespace sg {

namespace {

constexpr char SQUARE_BULLET = '\xFE';  // CP437 small square

std::string padded_left(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// A credit line: the role and a colon, then the names right-aligned to the
// line's width of 52.
std::string credit(const std::string& role, const std::string& names) {
    const std::string head = "   " + role + ":";
    return head + padded_left(names, 52 - head.size());
}

std::string build() {
    const std::string crlf = "\r\n";
    // Title: 43 characters, the name framed by two square bullets.
    const std::string title = std::string(14, ' ') + SQUARE_BULLET + "  SANDGLASS  " + SQUARE_BULLET +
                              std::string(14, ' ');
    const std::string production = padded_left("an audiovisual show in sand, stone and starlight", 51);
    const std::string year = padded_left("made for the PC and its GF1 in 1995", 42);
    const std::string credits[5] = {
        credit("Code", "the Sandglass engineers"),
        credit("Graphics", "the pattern generator"),
        credit("Music", "the tone synthesizer"),
        credit("Objects", "the mesh lathe"),
        credit("Timing", "the hourglass itself"),
    };
    // Greetings: a run-together list of imagined circles of friends, 66
    // lower-case letters a line after seven spaces, broken mid-word.
    const std::string greetings =
        "dunewalkers" "lapiscourt" "starwellcrew" "oasisnights" "glassblowers" "copperwind"
        "nightcaravan" "sunstonehall" "quietpyramid" "saltmarsh" "mirageloom" "goldenreed"
        "scarabclub" "nilefolk" "papyrusguild" "moonwell" "deepnightsky" "amberlight" "cedarboat"
        "emberdrift" "stonecutters" "duneorchard" "velvetdusk" "silverdelta" "tidekeepers"
        "ochrebay" "sandpipers" "lanternhouse" "lotusgate" "windharp" "everyonewhowatched";
    assert(greetings.size() >= 5 * 66);

    std::string text = crlf + title + crlf + crlf + production + crlf + year + crlf + crlf;
    for (const std::string& line : credits) text += line + crlf;
    text += crlf;
    for (int i = 0; i < 5; ++i) text += std::string(7, ' ') + greetings.substr(std::size_t(66 * i), 66) + crlf;
    text += '$';
    return text;
}

}  // namespace

const std::string& closing_text() {
    static const std::string text = build();
    return text;
}

}  // namespace sg
