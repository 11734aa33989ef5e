// The window's keys and its own drawing, through SDL's event queue and its
// dummy video driver (no display needed): the player's keys in a table,
// which repeat, what ends the run, the part list's keys and clicks, and
// the screenshot at the window's size.
#include <gtest/gtest.h>

#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "host/sdl/player_keys.h"
#include "host/sdl/sdl_window.h"

namespace sg::host {
namespace {

TEST(PlayerKeys, EachKeyAndWhetherItRepeats) {
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        PlayerKey want;
        bool repeats;
    };
    const Case cases[] = {
        {SDLK_SPACE, 0, PlayerKey::pause, false},
        {SDLK_LEFT, 0, PlayerKey::back, true},
        {SDLK_RIGHT, 0, PlayerKey::forward, true},
        {SDLK_PAGEUP, 0, PlayerKey::previous_part, false},
        {SDLK_LEFTBRACKET, 0, PlayerKey::previous_part, false},
        {SDLK_PAGEDOWN, 0, PlayerKey::next_part, false},
        {SDLK_RIGHTBRACKET, 0, PlayerKey::next_part, false},
        {SDLK_HOME, 0, PlayerKey::beginning, false},
        {SDLK_F12, 0, PlayerKey::screenshot, false},
        {SDLK_s, KMOD_LSHIFT, PlayerKey::screenshot, false},
        {SDLK_m, 0, PlayerKey::mute, false},
        {SDLK_PLUS, KMOD_LSHIFT, PlayerKey::louder, true},
        {SDLK_EQUALS, 0, PlayerKey::louder, true},
        {SDLK_KP_PLUS, 0, PlayerKey::louder, true},
        {SDLK_MINUS, 0, PlayerKey::quieter, true},
        {SDLK_KP_MINUS, 0, PlayerKey::quieter, true},
        {SDLK_TAB, 0, PlayerKey::caption, false},
        {SDLK_s, KMOD_LCTRL, PlayerKey::none, false},  // some other shortcut
        {SDLK_LEFT, KMOD_RALT, PlayerKey::none, false},
        {SDLK_RETURN, 0, PlayerKey::none, false},
        {SDLK_ESCAPE, 0, PlayerKey::none, false},  // the window's own
        {SDLK_F11, 0, PlayerKey::none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(player_key(c.key, c.mod, false), c.want) << SDL_GetKeyName(c.key);
        EXPECT_EQ(player_key(c.key, c.mod, true), c.repeats ? c.want : PlayerKey::none) << SDL_GetKeyName(c.key);
    }
    // The part list's keys, which are keys only while it is shown.
    const Case menu_cases[] = {
        {SDLK_UP, 0, PlayerKey::menu_up, true},
        {SDLK_DOWN, 0, PlayerKey::menu_down, true},
        {SDLK_RETURN, 0, PlayerKey::choose_part, false},
        {SDLK_KP_ENTER, 0, PlayerKey::choose_part, false},
        {SDLK_RETURN, KMOD_LALT, PlayerKey::none, false},  // fullscreen
        {SDLK_TAB, 0, PlayerKey::caption, false},
    };
    for (const Case& c : menu_cases) {
        EXPECT_EQ(player_key(c.key, c.mod, false, true), c.want) << SDL_GetKeyName(c.key);
        EXPECT_EQ(player_key(c.key, c.mod, true, true), c.repeats ? c.want : PlayerKey::none)
            << SDL_GetKeyName(c.key);
        if (c.key != SDLK_TAB) {
            EXPECT_EQ(player_key(c.key, c.mod, false, false), PlayerKey::none) << SDL_GetKeyName(c.key);
        }
    }
}

class DummyWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
        Options o;
        o.scale = 2;
        ASSERT_EQ(window_.open(o), "");
    }
    void TearDown() override { SDL_Quit(); }

    static void press(SDL_Keycode key, Uint16 mod = 0, bool repeat = false) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        e.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }

    static void click(int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }

    SdlWindow window_;
};

// Where line `n` of a part list of `lines` lines under `caption` is drawn in
// the --scale 2 window (640x480).
SDL_Point line_centre(const std::string& caption, const std::vector<std::string>& lines, int n) {
    const OverlayPlace p = place_overlay(640, 480, text_band({caption}, -1), text_band(lines, 0));
    return {p.menu.x + p.menu.w / 2, p.menu.y + (TEXT_PAD + 16 * n + 8) * p.scale};
}

TEST_F(DummyWindow, UpDownChooseAPartEnterOrAClickGoesThereOnlyWhileTheListIsShown) {
    const std::vector<std::string> lines = {" 1 start  0:02", " 2 zoom   0:03", " 3 end    1:15"};
    std::vector<PlayerKey> keys;
    bool other = false;
    // Hidden: Up and Enter are any other key, a click is nothing.
    press(SDLK_UP);
    press(SDLK_RETURN);
    click(line_centre("cap", lines, 1).x, line_centre("cap", lines, 1).y);
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(other);

    window_.set_caption("cap");
    window_.set_part_menu(lines, 1);
    EXPECT_EQ(window_.part_menu_choice(), 1);  // the part shown
    struct Step {
        SDL_Keycode key;
        bool repeat;
        int choice_after;
    };
    const Step steps[] = {{SDLK_DOWN, false, 2}, {SDLK_DOWN, true, 2},  // stops at the last line
                          {SDLK_UP, false, 1},   {SDLK_UP, true, 0},
                          {SDLK_UP, false, 0}};                         // and at the first
    for (const Step& s : steps) {
        keys.clear();
        press(s.key, 0, s.repeat);
        EXPECT_TRUE(window_.poll_events(&keys, &other));
        EXPECT_EQ(window_.part_menu_choice(), s.choice_after) << SDL_GetKeyName(s.key);
    }
    keys.clear();
    other = false;
    press(SDLK_RETURN);
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_EQ(keys, std::vector<PlayerKey>{PlayerKey::choose_part});
    EXPECT_FALSE(other);
    EXPECT_EQ(window_.part_menu_choice(), 0);

    // The mark moving on keeps the viewer's choice.
    window_.set_part_menu({" 1 start  0:02", "\x10 2 zoom   0:03", " 3 end    1:15"}, 2);
    EXPECT_EQ(window_.part_menu_choice(), 0);

    keys.clear();
    const SDL_Point third = line_centre("cap", lines, 2);
    click(third.x, third.y, SDL_BUTTON_RIGHT);  // not the button that chooses
    click(third.x, 5);                           // above the list, on the caption
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_TRUE(keys.empty());
    click(third.x, third.y);
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_EQ(keys, std::vector<PlayerKey>{PlayerKey::choose_part});
    EXPECT_EQ(window_.part_menu_choice(), 2);

    // Shown again later, the list starts at the part shown then.
    window_.set_part_menu({}, -1);
    window_.set_part_menu(lines, 1);
    EXPECT_EQ(window_.part_menu_choice(), 1);
}

TEST_F(DummyWindow, ThePlayersKeysReachTheRunOthersAreAnyKeyAndEscapeSwitchesOff) {
    press(SDLK_SPACE);
    press(SDLK_RIGHT);
    press(SDLK_RIGHT, 0, true);  // held
    press(SDLK_SPACE, 0, true);  // a held Space is one pause
    press(SDLK_TAB);
    std::vector<PlayerKey> keys;
    bool other = false;
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_EQ(keys, (std::vector<PlayerKey>{PlayerKey::pause, PlayerKey::forward, PlayerKey::forward,
                                             PlayerKey::caption}));
    EXPECT_FALSE(other);
    press(SDLK_LSHIFT);  // a modifier alone is no key
    keys.clear();
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_FALSE(other);
    press(SDLK_q);
    EXPECT_TRUE(window_.poll_events(&keys, &other));
    EXPECT_TRUE(other);
    EXPECT_TRUE(keys.empty());
    press(SDLK_ESCAPE);
    EXPECT_FALSE(window_.poll_events(&keys, &other));
}

TEST_F(DummyWindow, AScreenshotIsThePictureOnScreenAtTheWindowsSizeWithoutCaptionOrPartList) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("sg_window_shot_" + std::to_string(getpid()) + ".png");
    EXPECT_NE(window_.save_screenshot(path.string()), "");  // nothing shown yet
    pc::Picture p;
    p.width = 320;
    p.height = 200;
    p.pixels.assign(320 * 200, 0x00FF8000u);
    window_.show(p);
    window_.present_newest();
    window_.set_caption("endless zoom  3:01.2");
    window_.set_part_menu({" 1 start  0:02", " 2 zoom   0:03"}, 1);
    ASSERT_EQ(window_.save_screenshot(path.string()), "");
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_EQ(image.width, 640u);  // --scale 2
    EXPECT_EQ(image.height, 480u);
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    for (size_t i = 0; i < rgb.size(); i += 3) {  // the caption's corner too
        ASSERT_EQ(rgb[i], 0xFF);
        ASSERT_EQ(rgb[i + 1], 0x80);
        ASSERT_EQ(rgb[i + 2], 0x00);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace sg::host
