// Places in the show as a viewer names them: times, step numbers, names and
// prefixes, and the errors for what names no place.
#include <gtest/gtest.h>

#include <array>

#include "host/seek/where.h"
#include "pc/machine.h"

namespace sg::host {
namespace {

constexpr uint64_t HZ = pc::PIT_INPUT_HZ;

// A small run sequence with the traps that matter: a name that begins
// another, words shared by several names, an underscore.
constexpr std::array<std::string_view, 5> NAMES = {"clear_buffers", "zoom", "zoom out", "sliding picture",
                                                   "still picture"};

TEST(Where, NamesTimesStepsAndParts) {
    struct Case {
        const char* text;
        Where want;
    };
    const Case cases[] = {
        {"12.5", {Where::Kind::time, HZ * 25 / 2, 0}},
        {"90s", {Where::Kind::time, 90 * HZ, 0}},
        {"0.5S", {Where::Kind::time, HZ / 2, 0}},
        {"1:30", {Where::Kind::time, 90 * HZ, 0}},
        {"1:05.5", {Where::Kind::time, HZ * 131 / 2, 0}},
        {"0.0", {Where::Kind::time, 0, 0}},
        {"3", {Where::Kind::step, 0, 3}},
        {"1", {Where::Kind::step, 0, 1}},
        {" 5 ", {Where::Kind::step, 0, 5}},
        {"zoom", {Where::Kind::step, 0, 2}},      // the whole name before the prefix of "zoom out"
        {"ZOOM OUT", {Where::Kind::step, 0, 3}},  // in any case
        {"zoom o", {Where::Kind::step, 0, 3}},
        {"out", {Where::Kind::step, 0, 3}},       // a prefix of a later word
        {"slid", {Where::Kind::step, 0, 4}},
        {"buffers", {Where::Kind::step, 0, 1}},   // a word after an underscore
        {"still", {Where::Kind::step, 0, 5}},
    };
    for (const Case& c : cases) {
        const WhereParse p = parse_where(c.text, NAMES);
        EXPECT_TRUE(p.ok()) << c.text << ": " << p.error;
        EXPECT_EQ(p.where, c.want) << c.text;
    }
}

TEST(Where, WhatNamesNoPlaceIsRefusedWithTheValidParts) {
    struct Case {
        const char* text;
        const char* says;
        bool lists_all;  // the whole part list follows
    };
    const Case cases[] = {
        {"picture", "could be any of 4 sliding picture, 5 still picture", false},  // ambiguous
        {"6", "there is no step 6", true},
        {"0", "there is no step 0", true},
        {"99999999999", "there is no step", true},
        {"spin", "no part is called 'spin'", true},
        {"", "the place is empty", true},
        {"-3s", "no part is called '-3s'", true},
        {"1e3", "no part is called", true},
        {"1:75", "no part is called", true},
        {"100000.0", "more than a day", true},
    };
    for (const Case& c : cases) {
        const WhereParse p = parse_where(c.text, NAMES);
        EXPECT_FALSE(p.ok()) << c.text;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << c.text << ": " << p.error;
        EXPECT_EQ(p.error.find("1 clear_buffers, 2 zoom, 3 zoom out, 4 sliding picture, 5 still picture") !=
                      std::string::npos,
                  c.lists_all)
            << c.text << ": " << p.error;
    }
}

TEST(Where, WherePlainNumbersAreSecondsTheyAreNoSteps) {
    const std::pair<const char*, Where> cases[] = {
        {"3", {Where::Kind::time, 3 * HZ, 0}},
        {"100", {Where::Kind::time, 100 * HZ, 0}},
        {"2.5", {Where::Kind::time, HZ * 5 / 2, 0}},
        {"zoom", {Where::Kind::step, 0, 2}},
    };
    for (const auto& [text, want] : cases) {
        const WhereParse p = parse_where(text, NAMES, PlainNumber::seconds);
        ASSERT_TRUE(p.ok()) << text << ": " << p.error;
        EXPECT_EQ(p.where, want) << text;
    }
    EXPECT_FALSE(parse_where("1000000", NAMES, PlainNumber::seconds).ok());
}

TEST(Where, TheShowsOwnNamesAreEachReachableByName) {
    const std::vector<std::string_view> names = run_sequence_names();
    ASSERT_EQ(names.size(), 13u);
    for (size_t i = 0; i < names.size(); ++i) {
        const WhereParse p = parse_where(names[i], names);
        ASSERT_TRUE(p.ok()) << names[i] << ": " << p.error;
        EXPECT_EQ(p.where.step, int(i + 1)) << names[i];
    }
    EXPECT_EQ(parse_where("zoom", names).where.step, 11);
}

}  // namespace
}  // namespace sg::host
