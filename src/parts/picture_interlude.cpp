// The picture interlude. The picture is drawn under a black palette, faded in
// on the first song's ticks, and stays while the second song is decoded into
// the staging area behind it (the first keeps playing from the module area,
// which it must not lose). At the first song's last order the music stops,
// the second module moves down into the module area (the areas overlap; the
// move runs upwards, so every byte is read before it is overwritten), its
// samples go to the card, and it starts at volume 0; its ticks pace the
// fade-out. The rock-band flight restarts it at full volume.
#include "parts/picture_interlude.h"

#include "archive/archive.h"
#include "program/memory_map.h"
#include "music/music.h"
#include "pc/machine.h"
#include "show/demo.h"
#include "show/timeline.h"
#include "video/vesa_services.h"
#include "video/vga_services.h"

namespace sg {

namespace {

constexpr int MUSIC_STOPS = 3;
constexpr uint8_t SILENT = 0;

uint32_t ticks16(Demo& demo) { return music_get_ticks(demo.m, demo.music) & 0xFFFF; }

}  // namespace

uint16_t interlude_fade_in_factor(uint32_t t) { return uint16_t(INTERLUDE_FADE_STEP * t); }

int32_t interlude_fade_out_factor(uint32_t t) {
    const uint32_t f = INTERLUDE_FADE_STEP * t;
    return f < 256 ? int32_t(f) : -1;
}

void run_picture_interlude(Demo& demo) {
    pc::Machine& m = demo.m;
    (void)vesa_set_mode(m, demo.video, VESA_MODE_101);
    set_palette_black(m);
    load_entry(m, demo.archive, Entry::interlude_picture, paragraph_segment(PICTURE_640_PARAGRAPH), 0);
    show_picture_640(m, demo.video);
    frame_drawn(demo, {{"t", int32_t(music_get_ticks(m, demo.music))}});

    music_set_ticks(m, demo.music, 0);
    uint32_t t = 0;
    do {
        t = ticks16(demo);
        const uint16_t f = interlude_fade_in_factor(t);
        set_palette_blend(m, demo.video, BLACK_PALETTE, INTERLUDE_PALETTE, f);
        part_event(demo, "fade_in", f);
    } while (t <= INTERLUDE_FADE_IN_LAST);

    load_entry(m, demo.archive, Entry::second_song, paragraph_segment(STAGING_AREA_PARAGRAPH), 0);
    wait_for_position(demo, INTERLUDE_SONG_END_CUE);
    for (int i = 0; i < MUSIC_STOPS; ++i) music_stop(m, demo.music);
    part_event(demo, "stop", MUSIC_STOPS);

    m.flat_copy(pc::Machine::paragraph_linear(MODULE_AREA_PARAGRAPH),
                pc::Machine::paragraph_linear(STAGING_AREA_PARAGRAPH), SECOND_SONG_MOVE_DWORDS * 4);
    part_event(demo, "moved", int32_t(SECOND_SONG_MOVE_DWORDS * 4));
    music_command(m, demo.music, MUSIC_LOAD_MODULE, MODULE_AREA_SEGMENT);
    music_start(m, demo.music);
    music_set_master_volume(m, demo.music, SILENT);
    part_event(demo, "started", SILENT);

    music_set_ticks(m, demo.music, 0);
    do {
        t = ticks16(demo);
        const int32_t f = interlude_fade_out_factor(t);
        if (f >= 0) set_palette_blend(m, demo.video, INTERLUDE_PALETTE, BLACK_PALETTE, uint16_t(f));
        part_event(demo, "fade_out", f);
    } while (t < INTERLUDE_FADE_OUT_END);
}

}  // namespace sg
