#include "show/overlay_sprite.h"

#include "archive/archive.h"
#include "show/frame_store.h"
#include "show/work_buffers.h"
#include "pc/machine.h"
#include "video/vga_services.h"

namespace sg {

void prepare_overlay_sprite(pc::Machine& m, OverlaySprite& s, Archive& archive, uint8_t c1, uint8_t c2,
                            uint8_t c3, uint32_t linear_base) {
    s.linear_base = linear_base;
    if (s.sprite_counter == NEW_PICK)
        s.sprite_counter = uint16_t(random_byte_from_clock(m) * SPRITE_COUNT / 100);
    else
        ++s.sprite_counter;
    const int n = s.sprite_counter % SPRITE_COUNT;
    load_entry(m, archive, entry_after(Entry::sprite_0, n), paragraph_segment(WORK_BUFFER_0), 0);
    s.sprite_width = sprite_sizes[std::size_t(n)].width;
    s.sprite_height = sprite_sizes[std::size_t(n)].height;

    auto bytes = m.buffer(WORK_BUFFER_0).first(SPRITE_SLOT_BYTES);
    for (uint8_t& v : bytes) {
        if (v == 1) v = c1;
        if (v == 2) v = c2;
        if (v == 3) v = c3;
    }
    m.cpu_spend(uint64_t(SPRITE_SLOT_BYTES) * m.costs().effect_pixel_cycles);
    m.flat_copy(linear_base + XMS_SPRITE, pc::Machine::paragraph_linear(WORK_BUFFER_0), SPRITE_SLOT_BYTES);
}

void draw_overlay_sprite(pc::Machine& m, const OverlaySprite& s, uint32_t frame) {
    const uint32_t w = s.sprite_width, h = s.sprite_height;
    auto slot = m.ram(s.linear_base + XMS_SPRITE, SPRITE_SLOT_BYTES);
    auto dest = m.ram(frame, 320 * 200);
    if (slot.empty() || dest.empty() || w > 320 || h > 200 || w * h > SPRITE_SLOT_BYTES) return;
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* src = slot.data() + y * w;
        uint8_t* row = dest.data() + (200 - h + y) * 320 + (320 - w);
        for (uint32_t x = 0; x < w; ++x)
            if (src[x]) row[x] = src[x];
        m.cpu_spend(m.costs().effect_row_cycles + w * m.costs().effect_pixel_cycles);
    }
}

}  // namespace sg
