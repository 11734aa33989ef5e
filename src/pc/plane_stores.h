// The two bulk stores into the VGA's interleaved planes (vga.h: plane p of
// planar offset o is byte 4o + p), for the card's block writes: the CPU's
// bytes spread over the byte lanes of latch words, and chain-4's groups of
// four at every fourth latch word. Each has a plain SSE2 form and, on a host
// processor with AVX-512 (BW), a form that writes through byte-masked stores
// and so never reads the lanes it keeps; both leave the same bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace sg::pc {

// The latch word (its four plane bytes) at `p`, at any alignment.
inline uint32_t load_latch_word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void store_latch_word(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

enum class PlaneStorePath : uint8_t {
    sse2,    // or plain C++ where the host has no SSE2
    avx512,  // only where avx512_plane_stores() says the host runs it
};

// True when the host processor (and its OS) runs the AVX-512 forms.
bool avx512_plane_stores();
// The fastest path this host runs, chosen once.
PlaneStorePath best_plane_store_path();

// Byte j of `in` into the byte lanes `put` (FFh in each lane to write) of
// latch word j at `words`, the other lanes kept: the planar write of `n` CPU
// bytes under a map mask.
void store_into_lanes(uint8_t* words, const uint8_t* in, uint32_t n, uint32_t put, PlaneStorePath path);

// Group g (bytes 4g..4g+3 of `in`) into latch word 4g at `words`, the three
// words between kept: chain-4's write of 4 x `groups` CPU bytes from an
// aligned address with every plane enabled.
void store_chain4_groups(uint8_t* words, const uint8_t* in, uint32_t groups, PlaneStorePath path);

}  // namespace sg::pc
