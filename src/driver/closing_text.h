// The text the show leaves on the screen at its end, printed with one DOS
// print-string call: 795 bytes of CP437 in 17 CR LF-terminated lines, then
// the '$' that ends the string.
#pragma once

#include <string>

namespace sg {

constexpr std::size_t CLOSING_TEXT_BYTES = 795;  // before the '$'

// The closing text with its terminating '$' (796 bytes).
const std::string& closing_text();

}  // namespace sg
