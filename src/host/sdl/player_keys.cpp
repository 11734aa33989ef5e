/*
 * Turns one SDL key press into a player command in three steps: presses with a shortcut modifier
 * are turned away, the keycode is looked up, and the repeats of a held key are dropped unless the
 * command may repeat. It keeps no state, so the caller passes in whether the part list is shown.
 */
#include "host/sdl/player_keys.h"

namespace sg::host {

PlayerKey player_key(SDL_Keycode key, Uint16 modifiers, bool repeat, bool menu_shown) {
    // With Ctrl, Alt or the system key a press is some other shortcut.
    if (modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return PlayerKey::none;
    PlayerKey k = PlayerKey::none;
    switch (key) {
    case SDLK_SPACE: k = PlayerKey::pause; break;
    case SDLK_LEFT: k = PlayerKey::back; break;
    case SDLK_RIGHT: k = PlayerKey::forward; break;
    case SDLK_PAGEUP:
    case SDLK_LEFTBRACKET: k = PlayerKey::previous_part; break;
    case SDLK_PAGEDOWN:
    case SDLK_RIGHTBRACKET: k = PlayerKey::next_part; break;
    case SDLK_HOME: k = PlayerKey::beginning; break;
    case SDLK_F12:
    case SDLK_s: k = PlayerKey::screenshot; break;
    case SDLK_m: k = PlayerKey::mute; break;
    case SDLK_PLUS:
    case SDLK_EQUALS:  // + without Shift on most layouts
    case SDLK_KP_PLUS: k = PlayerKey::louder; break;
    case SDLK_MINUS:
    case SDLK_KP_MINUS: k = PlayerKey::quieter; break;
    case SDLK_TAB: k = PlayerKey::caption; break;
    // While the list is hidden these give none, which leaves the window free to count the press as
    // any other key.
    case SDLK_UP: k = menu_shown ? PlayerKey::menu_up : PlayerKey::none; break;
    case SDLK_DOWN: k = menu_shown ? PlayerKey::menu_down : PlayerKey::none; break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: k = menu_shown ? PlayerKey::choose_part : PlayerKey::none; break;
    default: return PlayerKey::none;
    }
    const bool repeats = k == PlayerKey::back || k == PlayerKey::forward || k == PlayerKey::louder ||
                         k == PlayerKey::quieter || k == PlayerKey::menu_up || k == PlayerKey::menu_down;
    // Holding Space pauses once, as its repeats give none, while every repeat of Left gives back
    // again.
    return repeat && !repeats ? PlayerKey::none : k;
}

}  // namespace sg::host
