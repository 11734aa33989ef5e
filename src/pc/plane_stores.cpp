#include "pc/plane_stores.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SG_PLANE_STORES_AVX512 1
#include <immintrin.h>
#endif

namespace sg::pc {

namespace {

void lanes_sse2(uint8_t* words, const uint8_t* in, uint32_t n, uint32_t put) {
    uint32_t j = 0;
#if defined(__SSE2__)
    // Sixteen CPU bytes at a time: each byte widened to all four lanes of
    // its word (by unpacking it with itself twice), then blended under put.
    const __m128i put_lanes = _mm_set1_epi32(int32_t(put));
    for (; j + 16 <= n; j += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        const __m128i lo = _mm_unpacklo_epi8(b, b);
        const __m128i hi = _mm_unpackhi_epi8(b, b);
        const __m128i spread[4] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo),
                                   _mm_unpacklo_epi16(hi, hi), _mm_unpackhi_epi16(hi, hi)};
        for (int k = 0; k < 4; ++k) {
            auto* w = reinterpret_cast<__m128i*>(words + 4 * j + 16 * k);
            const __m128i old = _mm_loadu_si128(w);
            _mm_storeu_si128(w, _mm_or_si128(_mm_andnot_si128(put_lanes, old), _mm_and_si128(spread[k], put_lanes)));
        }
    }
    if (j + 8 <= n) {  // then eight, as half of the above
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + j));
        const __m128i lo = _mm_unpacklo_epi8(b, b);
        const __m128i spread[2] = {_mm_unpacklo_epi16(lo, lo), _mm_unpackhi_epi16(lo, lo)};
        for (int k = 0; k < 2; ++k) {
            auto* w = reinterpret_cast<__m128i*>(words + 4 * j + 16 * k);
            const __m128i old = _mm_loadu_si128(w);
            _mm_storeu_si128(w, _mm_or_si128(_mm_andnot_si128(put_lanes, old), _mm_and_si128(spread[k], put_lanes)));
        }
        j += 8;
    }
#endif
    for (; j < n; ++j) store_latch_word(words + 4 * j, (load_latch_word(words + 4 * j) & ~put) | (in[j] * 0x01010101u & put));
}

void chain4_sse2(uint8_t* to, const uint8_t* from, uint32_t groups) {
    // Four groups (16 CPU bytes) a pass.
    uint32_t g = 0;
    for (; g + 4 <= groups; g += 4, to += 64, from += 16) {
        std::memcpy(to, from, 4);
        std::memcpy(to + 16, from + 4, 4);
        std::memcpy(to + 32, from + 8, 4);
        std::memcpy(to + 48, from + 12, 4);
    }
    for (; g < groups; ++g, to += 16, from += 4) std::memcpy(to, from, 4);
}

#if SG_PLANE_STORES_AVX512
#define SG_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))
// The zero-masking forms with every word kept: the plain ones start from an
// undefined register, which GCC 12 reports as used uninitialised.
constexpr __mmask16 ALL_WORDS = 0xFFFF;

// Sixteen CPU bytes a pass, each widened to its own latch word and copied
// to all four lanes; the store's byte mask writes only the lanes of `put`.
// The last few bytes go through the same masks, cut to their length.
SG_AVX512 void lanes_avx512(uint8_t* words, const uint8_t* in, uint32_t n, uint32_t put) {
    const uint64_t planes = (put & 1u) | (put >> 7 & 2u) | (put >> 14 & 4u) | (put >> 21 & 8u);
    const __mmask64 lanes = planes * 0x1111111111111111ull;
    const __m512i every_lane = _mm512_set1_epi32(0x01010101);
    uint32_t j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j));
        _mm512_mask_storeu_epi8(words + 4 * j, lanes, _mm512_mullo_epi32(_mm512_maskz_cvtepu8_epi32(ALL_WORDS, b), every_lane));
    }
    if (const uint32_t left = n - j; left != 0) {
        const __m128i b = _mm_maskz_loadu_epi8(__mmask16((1u << left) - 1), in + j);
        const __mmask64 cut = lanes & ((uint64_t(1) << (4 * left)) - 1);
        _mm512_mask_storeu_epi8(words + 4 * j, cut, _mm512_mullo_epi32(_mm512_maskz_cvtepu8_epi32(ALL_WORDS, b), every_lane));
    }
}

// Four groups a pass: dword k of sixteen CPU bytes to the first dword of
// latch word 4k's 16 bytes, the store's mask keeping the three words between.
SG_AVX512 void chain4_avx512(uint8_t* to, const uint8_t* from, uint32_t groups) {
    const __m512i spread = _mm512_set_epi32(3, 3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0, 0);
    const __mmask64 first_words = 0x000F000F000F000Full;
    uint32_t g = 0;
    for (; g + 4 <= groups; g += 4, to += 64, from += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        _mm512_mask_storeu_epi8(to, first_words, _mm512_maskz_permutexvar_epi32(ALL_WORDS, spread, _mm512_zextsi128_si512(b)));
    }
    if (const uint32_t left = groups - g; left != 0) {
        const __m128i b = _mm_maskz_loadu_epi8(__mmask16((1u << (4 * left)) - 1), from);
        const __mmask64 cut = first_words & ((uint64_t(1) << (16 * left)) - 1);
        _mm512_mask_storeu_epi8(to, cut, _mm512_maskz_permutexvar_epi32(ALL_WORDS, spread, _mm512_zextsi128_si512(b)));
    }
}
#endif

}  // namespace

bool avx512_plane_stores() {
#if SG_PLANE_STORES_AVX512
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
#else
    return false;
#endif
}

PlaneStorePath best_plane_store_path() {
    static const PlaneStorePath path = avx512_plane_stores() ? PlaneStorePath::avx512 : PlaneStorePath::sse2;
    return path;
}

void store_into_lanes(uint8_t* words, const uint8_t* in, uint32_t n, uint32_t put, PlaneStorePath path) {
#if SG_PLANE_STORES_AVX512
    if (path == PlaneStorePath::avx512) return lanes_avx512(words, in, n, put);
#endif
    (void)path;
    lanes_sse2(words, in, n, put);
}

void store_chain4_groups(uint8_t* words, const uint8_t* in, uint32_t groups, PlaneStorePath path) {
#if SG_PLANE_STORES_AVX512
    if (path == PlaneStorePath::avx512) return chain4_avx512(words, in, groups);
#endif
    (void)path;
    chain4_sse2(words, in, groups);
}

}  // namespace sg::pc
