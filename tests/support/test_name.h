// Names for the cases of a table of parameterised tests, so that a failing
// case is named by what it is rather than by its place in the table.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "pc/settings.h"

namespace sg::test_support {

// A case's words as a test name: run together, each capitalised, anything
// but letters and digits left out ("note cut EC2" gives NoteCutEC2).
inline std::string test_name_of(std::string_view words) {
    std::string out;
    bool word_start = true;
    for (char c : words) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            word_start = true;
            continue;
        }
        out += word_start ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        word_start = false;
    }
    return out;
}

// A kind of VESA BIOS as a test name.
inline std::string test_name_of(pc::VesaKind kind) {
    switch (kind) {
    case pc::VesaKind::normal: return "Normal";
    case pc::VesaKind::absent: return "Absent";
    case pc::VesaKind::info_fails: return "InfoFails";
    case pc::VesaKind::no_signature: return "NoSignature";
    case pc::VesaKind::no_mode: return "NoMode";
    case pc::VesaKind::window_read_only: return "WindowReadOnly";
    }
    return "Unknown";
}

}  // namespace sg::test_support
