// The window's keys for watching, like a video player's. They are the
// host's: none of them reaches the show.
//
//   Space               pause and resume
//   Left / Right        10 s back / forward
//   Page Up / Down, [ ] the previous / next part's start
//   Home                the beginning
//   F12, S              a screenshot at the window's size
//   M                   mute;  + / -  louder / quieter
//   Tab                 the caption (part, time, paused, muted) and the
//                       part list under it; while it is shown, Up / Down
//                       choose a part and Enter (or a click on its line)
//                       goes to its start
//
// Escape switches the PC off and F11 or Alt+Enter toggle fullscreen, as
// before; those stay with the window.
#pragma once

#include <SDL.h>

#include <string_view>

namespace sg::host {

enum class PlayerKey { none, pause, back, forward, previous_part, next_part, beginning,
                       screenshot, mute, louder, quieter, caption,
                       // the part list's, only while it is shown
                       menu_up, menu_down, choose_part };

// The player key of a key press (none for any other key). A held key
// repeats only where repeating means something (seeks, the volume and
// moving in the part list). The part list's keys are keys only while
// `menu_shown`.
PlayerKey player_key(SDL_Keycode key, Uint16 modifiers, bool repeat, bool menu_shown = false);

// The keys as one line, for --help, the README and the window's title.
constexpr std::string_view PLAYER_KEYS_HINT =
    "Space pause, arrows 10 s, PgUp/PgDn parts, Home start, F12 screenshot, M mute, +/- volume, Tab caption and parts (Up/Down, Enter or click)";

}  // namespace sg::host
