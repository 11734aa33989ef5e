// The bulk plane stores of each path this host runs against the plain rule,
// byte by byte: every length around the vector widths, every plane choice,
// and the latch words before and after the run left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pc/plane_stores.h"

namespace sg::pc {
namespace {

std::vector<PlaneStorePath> paths_this_host_runs() {
    std::vector<PlaneStorePath> paths{PlaneStorePath::sse2};
    if (avx512_plane_stores()) paths.push_back(PlaneStorePath::avx512);
    return paths;
}

// Latch words around the run: a pattern no store writes, so a stray lane shows.
constexpr uint32_t GUARD_WORDS = 24;

std::vector<uint8_t> patterned_words(uint32_t words) {
    std::vector<uint8_t> v(4 * words);
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(0xC3 ^ (i * 29));
    return v;
}

std::vector<uint8_t> cpu_bytes(uint32_t n) {
    std::vector<uint8_t> v(n + 16);  // bytes past n, which no store may read into the planes
    for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i * 37 + 11);
    return v;
}

constexpr uint32_t LENGTHS[] = {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 80, 81, 1000};

TEST(PlaneStores, LanesTakeEachByteIntoTheChosenLanesOfItsWord) {
    for (const PlaneStorePath path : paths_this_host_runs()) {
        for (const uint32_t put : {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0xFF00FF00u, 0x00FFFFFFu,
                                   0xFFFFFFFFu}) {
            for (const uint32_t n : LENGTHS) {
                SCOPED_TRACE(testing::Message() << "path " << int(path) << ", put " << std::hex << put
                                                << std::dec << ", " << n << " bytes");
                const std::vector<uint8_t> in = cpu_bytes(n);
                std::vector<uint8_t> words = patterned_words(n + 2 * GUARD_WORDS);
                std::vector<uint8_t> expected = words;
                for (uint32_t j = 0; j < n; ++j)
                    for (uint32_t lane = 0; lane < 4; ++lane)
                        if (put >> (8 * lane) & 0xFF) expected[4 * (GUARD_WORDS + j) + lane] = in[j];
                store_into_lanes(words.data() + 4 * GUARD_WORDS, in.data(), n, put, path);
                ASSERT_EQ(words, expected);
            }
        }
    }
}

TEST(PlaneStores, Chain4PutsEachGroupInEveryFourthWord) {
    for (const PlaneStorePath path : paths_this_host_runs()) {
        for (const uint32_t groups : LENGTHS) {
            SCOPED_TRACE(testing::Message() << "path " << int(path) << ", " << groups << " groups");
            const std::vector<uint8_t> in = cpu_bytes(4 * groups);
            std::vector<uint8_t> words = patterned_words(4 * groups + 2 * GUARD_WORDS);
            std::vector<uint8_t> expected = words;
            for (uint32_t g = 0; g < groups; ++g)
                for (uint32_t b = 0; b < 4; ++b) expected[4 * (GUARD_WORDS + 4 * g) + b] = in[4 * g + b];
            store_chain4_groups(words.data() + 4 * GUARD_WORDS, in.data(), groups, path);
            ASSERT_EQ(words, expected);
        }
    }
}

}  // namespace
}  // namespace sg::pc
