#include "pc/gf1_mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// The AVX2 loops are compiled for their own functions alone and chosen at
// run time, where the processor has AVX2.
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#define SG_GF1_AVX2 1
#include <immintrin.h>
#else
#define SG_GF1_AVX2 0
#endif

namespace sg::pc {

namespace {

// A sample interpolated to 9 fractional bits spans +-2^16; times a gain of
// 2^24 (1.0, pan included) that is 2^40. Each voice adds it to the int32
// accumulator shifted by VOICE_SHIFT (2^24 at most, so 32 voices fit), and
// the sum is shifted by OUTPUT_SHIFT: one full-scale voice at gain 1 gives
// 2^13 = 1/4 of int16 full scale, so a song's usual dozen voices at their
// usual levels peak around -7 dBFS and only a pile-up reaches the soft knee.
constexpr int VOICE_SHIFT = 16;
constexpr int32_t SOFT_KNEE = 24576;  // 3/4 of full scale
constexpr int32_t FULL_SCALE = 32767;

// Soft saturation above the knee: y = k + o r / (o + r), o the overshoot and
// r the room left; slope 1 at the knee, approaching full scale.
int16_t soft_clip(int32_t x) {
    constexpr int64_t room = FULL_SCALE - SOFT_KNEE;
    if (x > SOFT_KNEE) {
        const int64_t over = x - SOFT_KNEE;
        return int16_t(SOFT_KNEE + over * room / (over + room));
    }
    if (x < -SOFT_KNEE) {
        const int64_t over = -SOFT_KNEE - x;
        return int16_t(-SOFT_KNEE - over * room / (over + room));
    }
    return int16_t(x);
}

constexpr int32_t OUTPUT_ROUNDING = 1 << (Gf1Mixer::OUTPUT_SHIFT - 1);

#if SG_GF1_AVX2
// The output pass of Gf1Mixer::mix sixteen samples at a time, from `i` on
// (moved to the first sample left): true when any reached past the knee.
// The 256-bit pack works within 128-bit halves, so a permute puts its four
// quarters back in order.
__attribute__((target("avx2"))) bool clamp_to_knee_avx2(const int32_t* acc, int16_t* out, uint32_t samples,
                                                        uint32_t& i) {
    const __m256i rounding = _mm256_set1_epi32(OUTPUT_ROUNDING);
    const __m256i knee = _mm256_set1_epi16(int16_t(SOFT_KNEE));
    const __m256i negative_knee = _mm256_set1_epi16(int16_t(-SOFT_KNEE));
    __m256i over = _mm256_setzero_si256();
    for (; i + 16 <= samples; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i + 8));
        const __m256i packed =
            _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(a, rounding), Gf1Mixer::OUTPUT_SHIFT),
                               _mm256_srai_epi32(_mm256_add_epi32(b, rounding), Gf1Mixer::OUTPUT_SHIFT));
        const __m256i y = _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0));
        over = _mm256_or_si256(over, _mm256_or_si256(_mm256_cmpgt_epi16(y, knee), _mm256_cmpgt_epi16(negative_knee, y)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_min_epi16(_mm256_max_epi16(y, negative_knee), knee));
    }
    const bool any_over = !_mm256_testz_si256(over, over);
    _mm256_zeroupper();
    return any_over;
}
#endif

// A voice that has just stepped past its boundary (at or above the end going
// up, at or below the start going down): loops wrap with the overshoot
// carried, bidirectional loops turn back by it, anything else stops at the
// boundary. False when the voice stops. A loop shorter than one step keeps
// the position inside it; an empty or inverted loop holds it at a bound.
bool cross_boundary(int32_t& position, uint8_t& control, int32_t start, int32_t end) {
    const int32_t length = end - start;
    if (!(control & GF1_CTRL_DOWN)) {
        if (!(control & GF1_CTRL_LOOP)) {
            position = end;
            control |= GF1_CTRL_STOPPED;
            return false;
        }
        const int32_t over = length > 0 ? (position - end) % length : 0;
        if (control & GF1_CTRL_BIDIRECTIONAL) {
            position = length > 0 ? end - over : end;
            control |= GF1_CTRL_DOWN;
        } else {
            position = start + over;
        }
        return true;
    }
    if (!(control & GF1_CTRL_LOOP)) {
        position = start;
        control |= GF1_CTRL_STOPPED;
        return false;
    }
    const int32_t over = length > 0 ? (start - position) % length : 0;
    if (control & GF1_CTRL_BIDIRECTIONAL) {
        position = start + over;
        control &= uint8_t(~GF1_CTRL_DOWN);
    } else {
        position = length > 0 ? end - over : start;
    }
    return true;
}

// Steps until a voice at `position` moving by `step` a frame crosses its
// boundary (at least 1), or `limit` when that is fewer: most blocks end with
// the chunk, which a multiply tells without dividing.
uint32_t steps_to_boundary(int32_t position, int32_t step, bool down, int32_t start, int32_t end,
                           uint32_t limit) {
    if (step == 0) return limit;
    const int32_t distance = down ? position - start : end - position;
    if (distance <= 0) return 1u;
    if (int64_t(distance) > int64_t(step) * (int64_t(limit) - 1)) return limit;
    return uint32_t((distance + step - 1) / step);
}

// Steps of a ramp that steps every frame until the one that reaches its
// bound (at least 1), the step where step_ramp stops, turns or wraps.
uint32_t steps_to_ramp_bound(int volume, uint8_t control, int increment, uint8_t low_bound, uint8_t high_bound) {
    const int distance = (control & GF1_CTRL_DOWN) ? volume - (low_bound << 4) : (high_bound << 4) - volume;
    if (distance <= 0) return 1;
    if (increment == 0) return std::numeric_limits<uint32_t>::max();
    return uint32_t((distance + increment - 1) / increment);
}

// One step of a volume ramp (12-bit volume); false when it stops at a bound.
bool step_ramp(uint16_t& volume, uint8_t& control, uint8_t rate, uint8_t low_bound, uint8_t high_bound) {
    const int increment = rate & 0x3F;
    const int low = low_bound << 4;
    const int high = high_bound << 4;
    int v = volume;
    if (control & GF1_CTRL_DOWN) {
        v -= increment;
        if (v > low) {
            volume = uint16_t(v);
            return true;
        }
        if (control & GF1_CTRL_LOOP) {
            if (control & GF1_CTRL_BIDIRECTIONAL) {
                volume = uint16_t(low);
                control &= uint8_t(~GF1_CTRL_DOWN);
            } else {
                volume = uint16_t(high);
            }
            return true;
        }
        volume = uint16_t(low);
    } else {
        v += increment;
        if (v < high) {
            volume = uint16_t(v);
            return true;
        }
        if (control & GF1_CTRL_LOOP) {
            if (control & GF1_CTRL_BIDIRECTIONAL) {
                volume = uint16_t(high);
                control |= GF1_CTRL_DOWN;
            } else {
                volume = uint16_t(low);
            }
            return true;
        }
        volume = uint16_t(high);
    }
    control |= GF1_CTRL_STOPPED;
    return false;
}

}  // namespace

uint32_t gf1_volume_gain_q24(uint16_t volume12) {
    const uint32_t v = volume12 & 0xFFFu;
    return v == 0 ? 0 : (256 + (v & 0xFF)) << (v >> 8);
}

uint32_t gf1_pan_gain_q15(uint8_t pan, bool right) {
    const int p = pan & 15;
    const double n = p < 7 ? (p - 7) / 7.0 : (p - 7) / 8.0;
    const double theta = (n + 1.0) * std::acos(-1.0) / 4.0;
    return uint32_t(std::lround((right ? std::sin(theta) : std::cos(theta)) * 32768.0));
}

void Gf1Mixer::mix(std::span<Voice> voices, const uint8_t* dram, uint32_t frames, int16_t* out) {
    int32_t* acc = accumulator_.data();
    if (out) std::fill(acc, acc + 2 * frames, 0);
    for (Voice& v : voices) {
        const bool playing = !(v.control & GF1_CTRL_HALTED);
        const bool ramping = !(v.volume_control & GF1_CTRL_HALTED);
        // The usual voice, taken before the block loop's set-up: one that
        // plays at a fixed gain through every frame without reaching its
        // boundary is one block (which is also what the loop would make of
        // it). Three voices in four are of that kind, most of them in the
        // single frames the card renders up to each register write.
        if (playing && !ramping) {
            const bool down = v.control & GF1_CTRL_DOWN;
            const int32_t delta = down ? -(v.frequency >> 1) : v.frequency >> 1;
            const int32_t moved = v.position + int32_t(frames) * delta;
            if (down ? moved > v.start : moved < v.end) {
                if (out) add_at_fixed_gain(v, dram, v.position, delta, acc, frames);
                v.position = moved & POSITION_MASK;
                continue;
            }
        }
        if (playing || ramping) mix_voice(v, dram, out ? acc : nullptr, frames);
    }
    if (!out) return;
    // Most frames sit below the knee: a plain pass, redone through the soft
    // knee only for chunks that reach it.
    const uint32_t samples = 2 * frames;
    uint32_t i = 0;
    bool over_knee = false;
#if SG_GF1_AVX2
    if (loop_ == Loop::avx2 && samples >= 16) over_knee = clamp_to_knee_avx2(acc, out, samples, i);
#endif
#if defined(__SSE2__)
    // Eight at a time: packing to 16 bits saturates at +-32767, which keeps
    // every sample past the knee past it, so the clamp and the test can
    // follow the pack.
    {
        const __m128i rounding = _mm_set1_epi32(OUTPUT_ROUNDING);
        const __m128i knee = _mm_set1_epi16(int16_t(SOFT_KNEE));
        const __m128i negative_knee = _mm_set1_epi16(int16_t(-SOFT_KNEE));
        __m128i over = _mm_setzero_si128();
        for (; i + 8 <= samples; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i + 4));
            const __m128i y = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(a, rounding), OUTPUT_SHIFT),
                                              _mm_srai_epi32(_mm_add_epi32(b, rounding), OUTPUT_SHIFT));
            over = _mm_or_si128(over, _mm_or_si128(_mm_cmpgt_epi16(y, knee), _mm_cmplt_epi16(y, negative_knee)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_min_epi16(_mm_max_epi16(y, negative_knee), knee));
        }
        over_knee |= _mm_movemask_epi8(over) != 0;
    }
#endif
    for (; i < samples; ++i) {
        const int32_t y = (acc[i] + OUTPUT_ROUNDING) >> OUTPUT_SHIFT;
        over_knee |= y > SOFT_KNEE || y < -SOFT_KNEE;
        out[i] = int16_t(std::clamp(y, -SOFT_KNEE, SOFT_KNEE));
    }
    if (over_knee) {
        for (uint32_t k = 0; k < samples; ++k) out[k] = soft_clip((acc[k] + OUTPUT_ROUNDING) >> OUTPUT_SHIFT);
    }
}

namespace {

// The voice's sample at `position` (address x 512 + fraction), interpolated
// towards the next byte: +-2^16.
int32_t sample_at(const uint8_t* dram, int32_t position) {
    const uint8_t* at = dram + (uint32_t(position) >> Gf1Mixer::FRACTION_BITS);
    const int32_t fraction = position & ((1 << Gf1Mixer::FRACTION_BITS) - 1);
    const int32_t s0 = int8_t(at[0]);
    const int32_t s1 = int8_t(at[1]);
    return s0 * (1 << Gf1Mixer::FRACTION_BITS) + (s1 - s0) * fraction;
}

// A sample (+-2^16) times a gain (below 2^24, 1.0 = 2^24) on the
// accumulator's scale.
int32_t scaled(int32_t sample, int32_t gain) { return int32_t((int64_t(sample) * gain) >> VOICE_SHIFT); }

// The gains of a block's frames: one pair for all of them, or a left/right
// pair for each frame (a ramp's), interleaved as the output is.
struct FixedGains {
    int32_t left, right;
    int32_t l(uint32_t) const { return left; }
    int32_t r(uint32_t) const { return right; }
    FixedGains from(uint32_t) const { return *this; }
};
struct FrameGains {
    const int32_t* pairs;
    int32_t l(uint32_t k) const { return pairs[2 * k]; }
    int32_t r(uint32_t k) const { return pairs[2 * k + 1]; }
    FrameGains from(uint32_t k) const { return {pairs + 2 * k}; }
};
template <class Gains>
[[maybe_unused]] constexpr bool FIXED = std::is_same_v<Gains, FixedGains>;

// The voice loops: `n` frames of a voice added into `o` (left/right pairs)
// at the gains `g`, the first at `position`, each next one `delta` further
// on. The block stays inside DRAM, so nothing is tested per frame.
template <class Gains>
void add_voice_plain(const uint8_t* dram, int32_t position, int32_t delta, Gains g, int32_t* o, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k, o += 2, position += delta) {
        const int32_t sample = sample_at(dram, position);
        o[0] += scaled(sample, g.l(k));
        o[1] += scaled(sample, g.r(k));
    }
}

#if defined(__SSE2__)
// Four frames at a time, exactly as the plain loop. The interpolated sample
// s = s0 (512 - f) + s1 f is one multiply-add of 16-bit pairs. SSE2
// multiplies only unsigned 32 x 32 -> 64, so u = s + 2^16 (0..130560) is
// taken: the high 32 bits of (u << 15) x (2 g), both factors below 2^32,
// are floor(u g / 2^16) = floor(s g / 2^16) + g, and g comes off after.
// The multiplies take the even 32-bit lanes, so the lanes hold frames 0, 2,
// 1, 3: the high halves of the even and of the odd lanes' products then
// pick straight into left/right pairs of frames 0, 1 and 2, 3, and the
// gains of a pair of frames, interleaved, are the factors and the offsets
// as they stand.
template <class Gains>
void add_voice_sse2(const uint8_t* dram, int32_t position, int32_t delta, Gains g, int32_t* o, uint32_t n) {
    const __m128i fraction_mask = _mm_set1_epi32((1 << Gf1Mixer::FRACTION_BITS) - 1);
    const __m128i whole = _mm_set1_epi32(1 << Gf1Mixer::FRACTION_BITS);
    const __m128i offset = _mm_set1_epi32(1 << VOICE_SHIFT);
    const __m128i step = _mm_set1_epi32(4 * delta);
    __m128i fixed = _mm_setzero_si128();
    if constexpr (FIXED<Gains>) fixed = _mm_setr_epi32(g.left, g.right, g.left, g.right);
    __m128i positions = _mm_setr_epi32(position, position + 2 * delta, position + delta, position + 3 * delta);
    const auto pair_at = [&](int32_t frame) {
        uint16_t pair;
        std::memcpy(&pair, dram + (uint32_t(position + frame * delta) >> Gf1Mixer::FRACTION_BITS), 2);
        return int(pair);
    };
    // L R L R of the two frames in the even lanes of s, with their gains.
    const auto pairs = [](__m128i s, __m128i gains) {
        const __m128i twice = _mm_add_epi32(gains, gains);
        const __m128 l = _mm_castsi128_ps(_mm_mul_epu32(s, twice));
        const __m128 r = _mm_castsi128_ps(_mm_mul_epu32(s, _mm_srli_epi64(twice, 32)));
        const __m128i lr = _mm_castps_si128(_mm_shuffle_ps(l, r, _MM_SHUFFLE(3, 1, 3, 1)));
        return _mm_sub_epi32(_mm_shuffle_epi32(lr, _MM_SHUFFLE(3, 1, 2, 0)), gains);
    };
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4, o += 8, position += 4 * delta) {
        __m128i bytes = _mm_cvtsi32_si128(pair_at(0));
        bytes = _mm_insert_epi16(bytes, pair_at(2), 1);
        bytes = _mm_insert_epi16(bytes, pair_at(1), 2);
        bytes = _mm_insert_epi16(bytes, pair_at(3), 3);
        // Each byte widened to a signed 16-bit lane: s0, s1 of each frame.
        const __m128i samples = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
        const __m128i f = _mm_and_si128(positions, fraction_mask);
        const __m128i weights = _mm_or_si128(_mm_sub_epi32(whole, f), _mm_slli_epi32(f, 16));
        positions = _mm_add_epi32(positions, step);
        const __m128i even = _mm_slli_epi32(_mm_add_epi32(_mm_madd_epi16(samples, weights), offset), 15);
        const __m128i odd = _mm_srli_epi64(even, 32);
        __m128i first = fixed, second = fixed;
        if constexpr (!FIXED<Gains>) {
            first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.pairs + 2 * k));
            second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g.pairs + 2 * k + 4));
        }
        auto* out = reinterpret_cast<__m128i*>(o);
        _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), pairs(even, first)));
        _mm_storeu_si128(out + 1, _mm_add_epi32(_mm_loadu_si128(out + 1), pairs(odd, second)));
    }
    add_voice_plain(dram, position, delta, g.from(k), o, n - k);
}
#endif

#if SG_GF1_AVX2
// L R L R in each 128-bit half, of the frames in the even lanes of `s`, with
// the gains of those frames interleaved in `gains`.
__attribute__((target("avx2"))) inline __m256i avx2_pairs(__m256i s, __m256i gains) {
    const __m256i twice = _mm256_add_epi32(gains, gains);
    const __m256 l = _mm256_castsi256_ps(_mm256_mul_epi32(s, twice));
    const __m256 r = _mm256_castsi256_ps(_mm256_mul_epi32(s, _mm256_srli_epi64(twice, 32)));
    const __m256i lr = _mm256_castps_si256(_mm256_shuffle_ps(l, r, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_shuffle_epi32(lr, _MM_SHUFFLE(3, 1, 2, 0));
}

// Eight frames at a time, in the same way, the 128-bit halves holding
// frames 0, 4, 1, 5 and 2, 6, 3, 7. AVX2 multiplies signed, so s itself is
// taken (s << 15 fits: -2^31 <= s 2^15 < 2^31) and no offset comes off.
template <class Gains>
__attribute__((target("avx2"))) void add_voice_avx2(const uint8_t* dram, int32_t position, int32_t delta, Gains g,
                                                    int32_t* o, uint32_t n) {
    const __m256i fraction_mask = _mm256_set1_epi32((1 << Gf1Mixer::FRACTION_BITS) - 1);
    const __m256i whole = _mm256_set1_epi32(1 << Gf1Mixer::FRACTION_BITS);
    const __m256i step = _mm256_set1_epi32(8 * delta);
    __m256i fixed = _mm256_setzero_si256();
    if constexpr (FIXED<Gains>) fixed = _mm256_setr_epi32(g.left, g.right, g.left, g.right, g.left, g.right, g.left, g.right);
    // Bytes 0 and 1 of each 16-bit pair to the high bytes of two 16-bit
    // lanes, so that an arithmetic shift widens them with their sign.
    const __m256i widen = _mm256_setr_epi8(-1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7,  //
                                           -1, 0, -1, 1, -1, 2, -1, 3, -1, 4, -1, 5, -1, 6, -1, 7);
    // Where each lane's frame lies from the block's first, in position units.
    const int32_t offset[8] = {0, 4 * delta, delta, 5 * delta, 2 * delta, 6 * delta, 3 * delta, 7 * delta};
    __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(position),
                                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offset)));
    const auto pair_at = [dram](int32_t at) {
        uint16_t pair;
        std::memcpy(&pair, dram + (uint32_t(at) >> Gf1Mixer::FRACTION_BITS), 2);
        return int(pair);
    };
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8, o += 16, position += 8 * delta) {
        // Written out lane by lane: a loop here is left rolled.
        __m128i low = _mm_cvtsi32_si128(pair_at(position));
        __m128i high = _mm_cvtsi32_si128(pair_at(position + offset[4]));
        low = _mm_insert_epi16(low, pair_at(position + offset[1]), 1);
        high = _mm_insert_epi16(high, pair_at(position + offset[5]), 1);
        low = _mm_insert_epi16(low, pair_at(position + offset[2]), 2);
        high = _mm_insert_epi16(high, pair_at(position + offset[6]), 2);
        low = _mm_insert_epi16(low, pair_at(position + offset[3]), 3);
        high = _mm_insert_epi16(high, pair_at(position + offset[7]), 3);
        const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
        const __m256i samples = _mm256_srai_epi16(_mm256_shuffle_epi8(bytes, widen), 8);
        const __m256i f = _mm256_and_si256(positions, fraction_mask);
        const __m256i weights = _mm256_or_si256(_mm256_sub_epi32(whole, f), _mm256_slli_epi32(f, 16));
        positions = _mm256_add_epi32(positions, step);
        const __m256i even = _mm256_slli_epi32(_mm256_madd_epi16(samples, weights), 15);
        const __m256i odd = _mm256_srli_epi64(even, 32);
        __m256i first = fixed, second = fixed;
        if constexpr (!FIXED<Gains>) {
            first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.pairs + 2 * k));
            second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(g.pairs + 2 * k + 8));
        }
        auto* out = reinterpret_cast<__m256i*>(o);
        _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), avx2_pairs(even, first)));
        _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), avx2_pairs(odd, second)));
    }
    // The SSE2 code after this one keeps clear of the upper halves' state.
    _mm256_zeroupper();
    add_voice_sse2(dram, position, delta, g.from(k), o, n - k);
}
#endif

// The widest loop that `loop` allows and the block fills: the card is
// rendered up to each register write, so many chunks are a frame or two long.
template <class Gains>
void add_voice([[maybe_unused]] Gf1Mixer::Loop loop, const uint8_t* dram, int32_t position, int32_t delta, Gains g,
               int32_t* o, uint32_t n) {
#if SG_GF1_AVX2
    if (loop == Gf1Mixer::Loop::avx2 && n >= 8) return add_voice_avx2(dram, position, delta, g, o, n);
#endif
#if defined(__SSE2__)
    if (loop != Gf1Mixer::Loop::plain && n >= 4) return add_voice_sse2(dram, position, delta, g, o, n);
#endif
    add_voice_plain(dram, position, delta, g, o, n);
}

}  // namespace

bool Gf1Mixer::loop_available(Loop loop) {
    switch (loop) {
    case Loop::best:
    case Loop::plain: return true;
#if defined(__SSE2__)
    case Loop::sse2: return true;
#endif
#if SG_GF1_AVX2
    case Loop::avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

Gf1Mixer::Gf1Mixer(Loop loop) : accumulator_(2 * CHUNK_FRAMES, 0) {
    if (loop == Loop::best) {
        loop = Loop::plain;
        for (const Loop wider : {Loop::sse2, Loop::avx2})
            if (loop_available(wider)) loop = wider;
    }
    loop_ = loop_available(loop) ? loop : Loop::plain;
    for (uint16_t v = 0; v < volume_gain_q24_.size(); ++v) volume_gain_q24_[v] = gf1_volume_gain_q24(v);
    for (uint8_t p = 0; p < 16; ++p) {
        pan_left_q15_[p] = gf1_pan_gain_q15(p, false);
        pan_right_q15_[p] = gf1_pan_gain_q15(p, true);
    }
}

void Gf1Mixer::add_at_fixed_gain(const Voice& v, const uint8_t* dram, int32_t position, int32_t delta, int32_t* o,
                                 uint32_t n) const {
    const int64_t gain = volume_gain_q24_[v.volume];
    const auto gl = int32_t((gain * pan_left_q15_[v.pan]) >> 15);
    const auto gr = int32_t((gain * pan_right_q15_[v.pan]) >> 15);
    // A voice at volume 0 adds nothing: (s x 0) >> 16 is 0.
    if (gl != 0 || gr != 0) add_voice(loop_, dram, position, delta, FixedGains{gl, gr}, o, n);
}

// The voice's frames in blocks that end where something changes: where it
// crosses its boundary, where a ramp with a period steps, or where a ramp
// stepping every frame reaches its bound. Inside a block the gain is fixed or
// moves by the ramp's increment every frame, so the loops test nothing.
void Gf1Mixer::mix_voice(Voice& v, const uint8_t* dram, int32_t* acc, uint32_t frames) const {
    const int64_t pan_left = pan_left_q15_[v.pan];
    const int64_t pan_right = pan_right_q15_[v.pan];
    const int32_t step = v.frequency >> 1;  // FC bits 15..1 in 1/512 samples
    const uint32_t ramp_period = 1u << (3 * (v.ramp_rate >> 6));
    const int ramp_increment = v.ramp_rate & 0x3F;

    for (uint32_t i = 0; i < frames;) {
        const bool playing = !(v.control & GF1_CTRL_HALTED);
        const bool ramping = !(v.volume_control & GF1_CTRL_HALTED);
        if (!playing && !ramping) return;
        const bool down = v.control & GF1_CTRL_DOWN;
        const bool every_frame = ramping && ramp_period == 1;
        uint32_t n = frames - i;
        if (playing) n = steps_to_boundary(v.position, step, down, v.start, v.end, n);
        if (every_frame) {
            n = std::min(n, steps_to_ramp_bound(v.volume, v.volume_control, ramp_increment, v.ramp_start,
                                                v.ramp_end));
        } else if (ramping) {
            n = std::min(n, v.ramp_clock < ramp_period ? ramp_period - v.ramp_clock : 1u);
        }
        // A ramp's volume in frame k of the block.
        const int ramp_delta = (v.volume_control & GF1_CTRL_DOWN) ? -ramp_increment : ramp_increment;

        const int32_t delta = down ? -step : step;
        const int32_t position = v.position;
        if (playing && acc) {
            int32_t* o = acc + 2 * i;
            if (every_frame) {
                // The ramp's volume in each frame, as gains, then the frames.
                std::array<int32_t, 2 * CHUNK_FRAMES> gains;
                for (uint32_t k = 0; k < n; ++k) {
                    const int64_t gain = volume_gain_q24_[uint32_t(v.volume + int(k) * ramp_delta)];
                    gains[2 * k] = int32_t((gain * pan_left) >> 15);
                    gains[2 * k + 1] = int32_t((gain * pan_right) >> 15);
                }
                add_voice(loop_, dram, position, delta, FrameGains{gains.data()}, o, n);
            } else {
                add_at_fixed_gain(v, dram, position, delta, o, n);
            }
        }

        // The ramp steps after a frame's output once its period has run out:
        // every frame here, the last of them through the bound test.
        if (every_frame) {
            v.volume = uint16_t(v.volume + int(n - 1) * ramp_delta);
            v.ramp_clock = 0;
            step_ramp(v.volume, v.volume_control, v.ramp_rate, v.ramp_start, v.ramp_end);
        } else if (ramping) {
            v.ramp_clock = uint16_t(v.ramp_clock + n);
            if (v.ramp_clock >= ramp_period) {
                v.ramp_clock = 0;
                step_ramp(v.volume, v.volume_control, v.ramp_rate, v.ramp_start, v.ramp_end);
            }
        }
        if (playing) {
            int32_t moved = position + int32_t(n) * delta;
            const bool crossed = down ? moved <= v.start : moved >= v.end;
            if (crossed) cross_boundary(moved, v.control, v.start, v.end);
            v.position = moved & POSITION_MASK;
        }
        i += n;
    }
}

}  // namespace sg::pc
