// The part list's text, its drawing and where it goes in the window: which
// line is marked, that the chosen line stands out, that caption and list
// fit the window's 4:3 screen and that a point maps to the line under it.
#include <gtest/gtest.h>

#include "host/sdl/part_menu.h"
#include "pc/clock.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;
constexpr char MARK = char(0x10);

ShowTimes three_parts() {
    ShowTimes t;
    t.parts = {{1, "start", 2 * HZ, 3 * HZ}, {2, "endless zoom", 3 * HZ, 75 * HZ}, {3, "credits", 75 * HZ, {}}};
    return t;
}

TEST(PartMenuLines, OneAlignedLineAStepWithThePartShownMarked) {
    const ShowTimes t = three_parts();
    const std::vector<std::string> lines = part_menu_lines(t, 80 * HZ);
    EXPECT_EQ(lines, (std::vector<std::string>{"  1 start         0:02", "  2 endless zoom  0:03",
                                               std::string(1, MARK) + " 3 credits       1:15"}));
    struct Case {
        uint64_t now;
        int marked;  // -1: none
    };
    const Case cases[] = {{0, -1}, {2 * HZ - 1, -1}, {2 * HZ, 0}, {3 * HZ - 1, 0}, {3 * HZ, 1}, {500 * HZ, 2}};
    for (const Case& c : cases) {
        const std::vector<std::string> l = part_menu_lines(t, c.now);
        for (int i = 0; i < int(l.size()); ++i)
            EXPECT_EQ(l[size_t(i)][0] == MARK, i == c.marked) << "line " << i << " at " << c.now;
    }
    EXPECT_TRUE(part_menu_lines(ShowTimes{}, 0).empty());
}

TEST(TextBand, CharactersInWhiteAndTheChosenLineOnALighterBand) {
    const TextBand band = text_band({"AB", "C", "D"}, 1);
    ASSERT_EQ(band.w, 2 * 8 + 2 * TEXT_PAD);
    ASSERT_EQ(band.h, 3 * 16 + 2 * TEXT_PAD);
    auto at = [&](int x, int y) { return band.argb[size_t(y) * size_t(band.w) + size_t(x)]; };
    auto has_ink = [&](int line) {
        for (int y = TEXT_PAD + line * 16; y < TEXT_PAD + line * 16 + 16; ++y)
            for (int x = TEXT_PAD; x < TEXT_PAD + 8; ++x)
                if (at(x, y) == 0xFFFFFFFFu) return true;
        return false;
    };
    for (int line = 0; line < 3; ++line) EXPECT_TRUE(has_ink(line)) << line;
    // Column 0 holds no character: only the band shows there.
    const uint32_t plain = at(0, TEXT_PAD + 0 * 16);
    const uint32_t chosen = at(0, TEXT_PAD + 1 * 16);
    EXPECT_NE(plain, chosen);
    EXPECT_EQ(at(0, TEXT_PAD + 2 * 16), plain);
    EXPECT_EQ(at(0, 0), plain);  // the margin
    EXPECT_GT(chosen >> 24, 0u);
    EXPECT_LT(plain >> 24, 0xFFu);  // the picture shows through
    EXPECT_TRUE(text_band({}, 0).argb.empty());
}

TEST(OverlayPlace, ListUnderTheCaptionInsideTheScreenAtOneScale) {
    const TextBand caption = text_band({"endless zoom  3:01.2 / 4:31  paused"}, -1);
    const TextBand menu = text_band(part_menu_lines(three_parts(), 0), 0);
    struct Case {
        int w, h, scale;
    };
    // 1280x960 gives two of the font's pixels a pixel; a narrow or low
    // window one; a wide one is placed on its 4:3 screen.
    const Case cases[] = {{1280, 960, 2}, {640, 480, 1}, {1920, 960, 2}, {320, 240, 1}};
    for (const Case& c : cases) {
        const OverlayPlace p = place_overlay(c.w, c.h, caption, menu);
        const Rect screen = screen_rect(c.w, c.h);
        EXPECT_EQ(p.scale, c.scale) << c.w;
        EXPECT_EQ(p.caption.x, screen.x + TEXT_PAD * p.scale) << c.w;
        EXPECT_EQ(p.menu.x, p.caption.x) << c.w;
        EXPECT_GE(p.menu.y, p.caption.y + p.caption.h) << c.w;  // under it, not over it
        EXPECT_EQ(p.menu.w, menu.w * p.scale);
        EXPECT_EQ(p.menu.h, menu.h * p.scale);
        if (c.scale > 1) {
            EXPECT_LE(p.caption.x + p.caption.w, screen.x + screen.w) << c.w;
            EXPECT_LE(p.menu.y + p.menu.h, screen.y + screen.h) << c.w;
        }
    }
    const OverlayPlace alone = place_overlay(1280, 960, TextBand{}, menu);
    EXPECT_EQ(alone.caption, Rect{});
    EXPECT_EQ(alone.menu.y, TEXT_PAD * alone.scale);
    // A list too tall for the window's first scale is drawn smaller.
    std::vector<std::string> many(40, "a part");
    EXPECT_EQ(place_overlay(1280, 960, caption, text_band(many, 0)).scale, 1);
}

TEST(OverlayPlace, APointGivesTheListLineUnderIt) {
    const TextBand menu = text_band(part_menu_lines(three_parts(), 0), 0);
    const OverlayPlace p = place_overlay(1280, 960, text_band({"caption"}, -1), menu);
    const int k = p.scale, x = p.menu.x + 10, top = p.menu.y + TEXT_PAD * k, line_h = 16 * k;
    struct Case {
        int x, y;
        std::optional<int> want;
    };
    const Case cases[] = {
        {x, top, 0},
        {x, top + line_h - 1, 0},
        {x, top + line_h, 1},
        {x, top + 3 * line_h - 1, 2},
        {x, top + 3 * line_h, std::nullopt},  // the bottom margin
        {x, top - 1, std::nullopt},           // the top margin
        {x, p.caption.y + 2, std::nullopt},   // on the caption
        {p.menu.x - 1, top, std::nullopt},
        {p.menu.x + p.menu.w, top, std::nullopt},
        {p.menu.x + p.menu.w - 1, top + line_h, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_line_at(p, 3, c.x, c.y), c.want) << c.x << "," << c.y;
    EXPECT_EQ(menu_line_at(place_overlay(1280, 960, TextBand{}, TextBand{}), 0, 10, 10), std::nullopt);
}

}  // namespace
}  // namespace sg::host
