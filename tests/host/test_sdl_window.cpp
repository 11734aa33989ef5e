// The window's keys and its own drawing, through SDL's event queue and its
// dummy video driver (no display needed): the player's keys in a table,
// which repeat, what ends the run, and the screenshot at the window's size.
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

    SdlWindow window_;
};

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

TEST_F(DummyWindow, AScreenshotIsThePictureOnScreenAtTheWindowsSizeWithoutTheCaption) {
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
