// The first song (Entry::first_song): C minor, 134 BPM, four rows a beat at
// speed 6 (speed 12 in the build, where a row is an eighth note). It runs
// under the first six parts and stops where the interlude changes songs.
//
// Sections by order entry (bars of 4/4):
//   0      intro: pad swell, bell motif, riser          (the logo ripples in)
//   1      the beat and bass enter; 3.5 bars, a fill   (second picture)
//   2      build, eighth-note rows, 8 bars             (interlaced objects)
//   3      three-beat snare and tom fill
//   4-6    the drop: lead hook A, A', then the Andalusian B over G
//   7      two-beat fill                               (portrait fades in)
//   8-9    breakdown: no kick, pads, bells, choir, soft lead
//   10     build with riser
//   11-12  groove returns, hook; fill                  (title cards next)
//   13-16  climax: hook high, bell an octave up, strings
//   17     stop-time tag
//   18-19  outro on C minor, fading; the interlude stops the song here
//   20     the intro again (the song loops from there)
#include "content/songs/instruments.h"
#include "content/songs/song_text.h"
#include "content/songs/songs.h"

namespace sg::content::songs {

namespace {

// Pitches at the reference note c3 (note 25): bass C2; pads, strings, leads,
// pluck, choir and stab C3; mallet C4; bell and glass C5. Drums are rendered
// for the note they are played at.
std::vector<Sample> song1_instruments() {
    // A sample's place in this vector is its record number, counted from 1: kick is 1 and glass is
    // 23. Each Voicing lists note, c2_rate, default volume, peak and seed. Peaks of 116 to 124
    // nearly fill the signed 8-bit range without passing 127, so loudness is balanced with the
    // volume instead. Giving each noise its own seed keeps two instruments from sharing the same
    // noise.
    std::vector<Sample> s;
    // Notes the drums are rendered for: c4 = 37, g4 = 44, c5 = 49.
    s.push_back(make_kick("kick", 5900, {37, 8363, 255, 124, 101}, 165, 48, 0.028, 0.16));
    // The score has to play a drum at the note in its Voicing (44 here, g4 in the score's drums
    // lines) to get the pitches and decay written here. Another note replays the same bytes faster
    // or slower, which changes pitch and length together.
    s.push_back(make_snare("snare", 6650, {44, 8363, 255, 122, 102}, 210, 0.09, 1.0));
    s.push_back(make_clap("clap", 5940, {44, 8363, 224, 122, 103}));
    // Note 49 is two octaves above c3, so a second of hat takes four times the bytes it would at
    // note 25. That buys the treble a hat needs, and the very short decay keeps the cost small.
    s.push_back(make_hat("hat", 2350, {49, 8363, 128, 118, 104}, 0.018));
    // Apart from its seed, this differs from the closed hat only in length and decay. The decay is
    // about nine times longer, so the sample needs far more bytes to die away before it ends.
    s.push_back(make_hat("ohat", 11100, {49, 8363, 128, 118, 105}, 0.16));
    // This is the longest sample, more than a tenth of the song's 235,232 sample bytes. At g4 the
    // card reads about three times as many bytes a second as at c3, so raising the voicing note
    // would shorten the ring unless the length grew too.
    s.push_back(make_cymbal("crash", 25016, {44, 8363, 192, 120, 106}, 0.45));
    // The shaker is kept quiet by its volume of 56, not by a low peak. Rendering it softly would
    // leave fewer of the 8-bit steps in use and make it coarser.
    s.push_back(make_shaker("shaker", 3360, {49, 8363, 56, 120, 107}));
    // The score uses this one sample for whole fills by playing it below its voicing note of c4.
    // The 120 Hz end pitch falls to about 101 Hz at a3, 80 Hz at f3 and 67 Hz at d3, and each
    // lower hit also lasts longer.
    s.push_back(make_tom("tom", 7560, {37, 8363, 255, 122, 108}, 190, 120, 0.16, 0.4));
    s.push_back(make_rim("rim", 1900, {44, 8363, 128, 120, 109}, 1700));
    // Fields not set here keep the BassShape defaults, among them loop_s = 0.12. That is 7.85
    // cycles of C2, while a clean loop needs whole cycles; eight would last about 0.122 s.
    BassShape bass;
    bass.cutoff_hz = 420;
    bass.peak_hz = 2400;
    // A row at speed 6 and 134 BPM lasts about 0.112 s, so three time constants, 0.21 s, fit
    // within a two-row note. The moving part of the sweep has to come before the loop, or each
    // wrap would repeat it.
    bass.sweep_s = 0.07;
    bass.q = 2.2;
    bass.sub = 0.7;
    // With C2 at note 25, the bass sounds an octave below the note names in the score: its c3 is
    // C2, while c3 on the pads is C3.
    s.push_back(make_bass("bass", 4000, {25, 8363, 255, 118, 110}, C2_HZ, bass));
    PadShape minor;
    minor.voices = 2;
    // Neighbouring voices differ by one cycle per loop, so the loop length also sets the detuning:
    // 1 / 1.8 s is about 0.56 Hz at c3. A shorter loop saves bytes but makes the voices beat
    // faster.
    minor.loop_s = 1.8;
    minor.bright_hz = 1800;
    minor.attack_s = 0.22;
    // One score note sounds the whole chord: root, minor third, fifth and octave, each with two
    // voices, eight in all. Just ratios let every tone close on the same loop point: 240 root
    // cycles, for instance, go with 288, 360 and 480 of the others.
    minor.chord = {{1, 1}, {6, 5}, {3, 2}, {2, 1}};
    s.push_back(make_pad("padmin", 17600, {25, 8363, 192, 118, 111}, C3_HZ, minor));
    // The copy has to come after the minor fields are set, so that both chords share voices, loop,
    // corner and attack. Only the third changes, from 6/5 to 5/4; transposing a sample cannot do
    // that, hence a second record.
    PadShape major = minor;
    major.chord = {{1, 1}, {5, 4}, {3, 2}, {2, 1}};
    // The c2_rate of 8413 does not put this pad out of tune with padmin. The sample is rendered
    // for the rate this Voicing gives, so note 25 still sounds C3; the record must carry the same
    // c2_rate for that to hold.
    s.push_back(make_pad("padmaj", 17600, {25, 8413, 192, 118, 112}, C3_HZ, major));
    PadShape strings;
    // Five voices span four detune steps, 4 / 1.6 s = 2.5 Hz from lowest to highest at c3. The gap
    // in Hz grows with the note played, doubling for each octave up.
    strings.voices = 5;
    strings.loop_s = 1.6;
    strings.bright_hz = 2600;
    strings.attack_s = 0.12;
    // 5 Hz over a 1.6 s loop makes eight whole vibrato cycles. Change either value and check the
    // product again, since a part cycle would make the pitch jump where the loop wraps.
    strings.vibrato_hz = 5.0;
    strings.vibrato_cents = 9;
    s.push_back(make_pad("strings", 14000, {25, 8280, 192, 118, 113}, C3_HZ, strings));
    PadShape lead;
    lead.voices = 2;
    lead.loop_s = 0.8;
    lead.bright_hz = 2200;
    // The hook moves in two-row notes of about 0.22 s, so the attack has to be nearly instant.
    // With the 0.22 s attack of the chord pads, a note would end just as it reached full level.
    lead.attack_s = 0.01;
    lead.square_mix = 0.5;
    lead.sub = 0.15;
    s.push_back(make_pad("lead", 8000, {25, 8363, 224, 120, 114}, C3_HZ, lead));
    PadShape soft;
    // With a single voice there is no neighbour to detune against, so detune_steps has no effect
    // and the tone holds steady without beating.
    soft.voices = 1;
    soft.loop_s = 0.6;
    // At c3 the odd harmonics at 131, 392 and 654 Hz lie below this corner and the next, at 916
    // Hz, above it. The corner is fixed in the sample and moves with the note: at c5 it sits at
    // 2,800 Hz.
    soft.bright_hz = 700;
    soft.attack_s = 0.04;
    soft.square_mix = 1.0;
    soft.breath = 0.08;
    s.push_back(make_pad("soft", 8000, {25, 8363, 192, 118, 115}, C3_HZ, soft));
    s.push_back(make_pluck("pluck", 10900, {25, 8363, 224, 120, 116}, C3_HZ, 0.55, 1.1));
    // Note 25 sounds C5 here, two octaves above its name. The climax therefore gives the bell the
    // hook moved down 12: the lead's g5 becomes g4, which the bell sounds as G6, one octave above
    // the lead.
    s.push_back(make_bell("bell", 13400, {25, 8363, 224, 120, 117}, C5_HZ, 1.4, 2.2, 1.1));
    // The mallet sounds one octave above its written notes, so the breakdown's c3 and g3 figures
    // are heard as C4 and G4.
    s.push_back(make_mallet("mallet", 6700, {25, 8363, 255, 120, 118}, C4_HZ, 0.45));
    PadShape choir;
    choir.voices = 4;
    choir.loop_s = 1.7;
    // The corner is higher than on the other pads because the vowel formants lie in the upper
    // partials, and a low-pass set too far down would remove them.
    choir.bright_hz = 3200;
    // At c3 this rise takes nearly three rows at speed 6, which suits the choir's long held notes.
    // Higher notes replay the attack faster.
    choir.attack_s = 0.3;
    choir.formant = 0.9;
    choir.vibrato_hz = 4.5;
    choir.vibrato_cents = 6;
    s.push_back(make_pad("choir", 16000, {25, 8363, 192, 118, 119}, C3_HZ, choir));
    s.push_back(make_stab("stab", 4200, {25, 8363, 224, 120, 120}, C3_HZ, 0.22));
    // The sweep's duration is fixed by the length and the note, so the score must start it early
    // enough and at c3. The intro allows 24 rows, about 2.7 s, and the build 11 rows at speed 12,
    // about 2.5 s.
    s.push_back(make_riser("riser", 21000, {25, 8363, 255, 118, 121}, 300, 3800));
    s.push_back(make_impact("impact", 12600, {25, 8363, 255, 122, 122}));
    // This is voiced at note 37, not 25, so c4 sounds C5 and c3 sounds C4, an octave below the
    // bell on the same written note. Keep that in mind when moving a line between the two.
    s.push_back(make_bell("glass", 11456, {37, 8363, 224, 116, 123}, C5_HZ, 3.5, 1.2, 0.55));
    // Adding or removing an entry before the end renumbers the records after it and shifts their
    // DRAM starts. Each start is the previous one plus that sample's length plus 2, so the snare
    // begins at 5,902 after the 5,900-byte kick.
    return s;
}

// The score. Channels: 0 kick, 1 snare and clap, 2 hats and shaker, 3 bass,
// 4 chord pad, 5 lead, 6 choir and counter-melody, 7 arpeggios, 8 crash,
// toms and effects, 9 strings and bells.
constexpr const char* SONG1_SCORE = R"(
drums k=kick:c4 K=kick:c4!C70
drums s=snare:g4 g=snare:g4!C40 d=snare:g4!906 c=clap:g4
drums h=hat:c5!C50 H=hat:c5 w=hat:c5!ED3
drums o=ohat:c5 q=ohat:c5!EC3 O=ohat:c5!910
drums z=shaker:c5 r=rim:g4

# one bar of drums
motif kick4  /k...k...k...k...
motif clap24 /....c.......c...
motif clapg  /....c..g....c..g
motif hat16  /Hhohhhohhhohhhoh
motif hat16b /HhOhhhohhwohhhqh
motif hat8   /h.o.h.o.h.o.h.o.
motif shak8  /..z...z...z...z.

# bass, one bar on C; transposed for the other chords
motif bC   c3:3 c3:3 c3:2 c4:2 c3:3 c3:3
motif bCs  c3:3 c3:3 c3:2 c4!310:2 c3:3 bb2:3
# eighth-note bass for the build (a row is an eighth there)
motif b8   c3:2 c3 c4 c3:2 c3 c4

# sixteenth arpeggios, one bar each
motif arpC  [ c4 g4 eb4 g4 c5 g4 eb4 g4 ]2
motif arpAb [ c4 ab4 eb4 ab4 c5 ab4 eb4 ab4 ]2
motif arpEb [ bb3 g4 eb4 g4 bb4 g4 eb4 g4 ]2
motif arpBb [ bb3 f4 d4 f4 bb4 f4 d4 f4 ]2
motif arpG  [ b3 g4 d4 g4 b4 g4 d4 g4 ]2

# the hook: four bars over Cm Ab Eb Bb
motif hook1  g5:2 eb5:2 c5:2 d5:2 eb5:2 !461*2 d5:2 c5:2
motif hook2  c5:2 !461*4 bb4:2 ab4:4 g4:2 !461*2
motif hook3  g5:2 bb5:2 g5:2 f5:2 eb5!302:2 !461*2 f5:2 g5:2
motif hook4  f5:2 !461*6 d5:4 bb4:2 !602*2
motif hook4b d5:2 f5:2 bb5:2 !461*4 ab5:2 g5:2 f5:2
# the climax's third and fourth bars climb to the top D
motif hookC3 g5:2 bb5:2 c6:2 d6:2 c6:2 !461*2 bb5:2 g5:2
motif hookC4 c6:2 bb5:2 !461*4 g5:4 f5:2 !602*2
# the B section, Andalusian: Cm Bb Ab G, Phrygian over the G
motif hookB1 c5:2 d5:2 eb5:2 g5:2 !461*4 f5:2 eb5:2
motif hookB2 d5:4 c5:2 bb4:2 f5:2 !461*6
motif hookB3 eb5:2 d5:2 c5:2 ab4:2 !461*4 c5:4
motif hookB4 b4:3 c5 b4:2 ab4:2 g4:2 !461*4 !602*2

# ---------------------------------------------------------------- 0
pattern intro speed=6 tempo=134
  2 .:32 $shak8 $shak8
  4 . @padmin c3!C20 [ !A10 . ]7 @padmaj ab2:16 eb3:16 bb2:16
  6 .:32 @choir g3:16 f3:16
  7 @glass c4:8 g3:8 eb3:8 c3:8 .:32
  8 .:40 @riser c3:24
  9 .:16 @bell g3:2 eb3:2 c3:2 d3:2 eb3:8 g3:2 bb3:2 g3:2 f3:2 eb3:8 f3:8 d3:8
end

# ---------------------------------------------------------------- 1
pattern beat rows=56 speed=6
  0 $kick4 $kick4 $kick4 /k...k.k.
  1 $clap24 $clap24 $clap24 /sgsgssss
  2 $hat8 $hat8 $hat8 /hhhhHHHH
  3 @bass $bC $bC-4 $bC-9 bb2:3 bb2:3 bb2:2
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 bb2:8
  6 @choir g3:16 ab3:16 g3:16 f3:8
  7 @pluck $arpC $arpAb $arpEb bb3 f4 d4 f4 bb4 f4 d4 f4
  8 @crash g4:48 @tom c4 c4 a3 a3 f3 f3 d3!202 .
  9 @bell .:16 g3:2 eb3:2 c3:2 d3:2 eb3:8 g3:2 bb3:2 g3:2 f3:2 eb3:8 f3:8
end

# ---------------------------------------------------------------- 2
# eighth-note rows: eight bars, Cm Ab Eb Bb Cm Ab Eb G
pattern build speed=12
  0 [ /k...k... ]4 [ /k.k.k.k. ]4
  1 .:32 [ /..c...c. ]3 /ssssssss
  2 [ /.h.h.h.h ]4 [ /.o.o.o.o ]3 /.oHoHoHo
  3 @bass $b8 $b8-4 $b8-9 $b8-2 $b8 $b8-4 $b8-9 $b8-5
  4 @padmin c3:8 @padmaj ab2:8 eb3:8 bb2:8 @padmin c3:8 @padmaj ab2:8 eb3:8 g2:8
  6 @choir g3:8 ab3:8 g3:8 f3:8 g3:8 ab3:8 bb3:8 b3:8
  7 @pluck c4 g4 eb4 g4 c5 g4 eb4 g4 c4 ab4 eb4 ab4 c5 ab4 eb4 ab4
  7 bb3 g4 eb4 g4 bb4 g4 eb4 g4 bb3 f4 d4 f4 bb4 f4 d4 f4
  7 c4 g4 eb4 g4 c5 g4 eb4 g4 c4 ab4 eb4 ab4 c5 ab4 eb4 ab4
  7 bb3 g4 eb4 g4 bb4 g4 eb4 g4 b3 g4 d4 g4 b4 g4 d4 g4
  8 @crash g4:53 @riser c3:11
  9 .:32 @strings eb4:8 c4:8 bb3:8 b3!452*8
end

# ---------------------------------------------------------------- 3
pattern fill1 rows=12 speed=6
  0 /k...k...kkkk
  1 /ggggddddssss
  2 /hhhhhhhhHHHH
  3 @bass g2:3 g2:3 g2:2 g3:2 !102*2
  4 @padmaj g2!A40*12
  5 .:8 @lead c5 d5 eb5 f5
  6 @choir b3:12
  7 @pluck b3 g4 d4 g4 b4 g4 d4 g4 b4 d5 g4 d5
  8 @tom .:4 c4 c4 a3 a3 f3 f3 d3!204 .
  9 @strings b3!452*12
end

# ---------------------------------------------------------------- 4
pattern drop1 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clap24 $clapg $clap24 /....c.......cgcc
  2 $hat16 $hat16 $hat16 $hat16b
  3 @bass $bC $bC-4 $bC-9 $bCs-2
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 bb2:16
  5 @lead $hook1 $hook2 $hook3 $hook4
  6 @choir g3:16 ab3:16 g3:16 f3:16
  7 @pluck $arpC $arpAb $arpEb $arpBb
  8 @crash g4:64
  9 ^ .:63
end

# ---------------------------------------------------------------- 5
pattern drop2 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clapg $clapg $clapg /....c..g....cscs
  2 $hat16 $hat16b $hat16 $hat16b
  3 @bass $bC $bC-4 $bC-9 $bCs-2
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 bb2:16
  5 @lead $hook1 $hook2 $hook3 $hook4b
  6 @soft eb5:8 d5:8 c5:8 eb5:8 bb4:8 g4:8 f4:8 d5!601*8
  7 @pluck $arpC $arpAb $arpEb $arpBb
  8 $shak8 $shak8 $shak8 $shak8
  9 @strings c4:16 c4:16 bb3:16 bb3!452*16
end

# ---------------------------------------------------------------- 6
pattern drop3 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clapg $clapg $clapg /....c..g....c..s
  2 $hat16 $hat16b $hat16 $hat16b
  3 @bass $bC $bC-2 $bC-4 $bCs-5
  4 @padmin c3:16 @padmaj bb2:16 ab2:16 g2:16
  5 @lead $hookB1 $hookB2 $hookB3 $hookB4
  6 @choir g3:16 f3:16 eb3:16 d3:16
  7 @pluck $arpC $arpBb $arpAb $arpG
  8 @crash g4:64
  9 @strings eb4:16 d4:16 c4:16 b3!452*16
end

# ---------------------------------------------------------------- 7
pattern fill2 rows=8 speed=6
  0 /k.......
  1 /..s.ssss
  2 /HhHhHhHH
  3 @bass g2:2 g2:2 g2 g3 g2 g3
  4 @padmaj g2:8
  5 @lead d5:4 b4:2 !461*2
  8 @tom c4 c4 a3 a3 f3 f3 d3!202 .
  9 @strings b3!452*8
end

# ---------------------------------------------------------------- 8
# breakdown: the portrait; no kick
pattern break1 speed=6
  5 ^ .:63
  2 $shak8 $shak8 $shak8 $shak8
  3 @bass c3!C90:32 ab2!C90:32
  4 @padmin c3:32 @padmaj ab2:32
  6 @choir g3:32 ab3:32
  7 @mallet [ c3:2 g3:2 eb3:2 g3:2 ]4 [ c3:2 ab3:2 eb3:2 ab3:2 ]4
  8 @impact c3:64
  9 @bell g3:4 eb3:4 c3:4 d3:4 eb3:8 d3:4 c3:4 c3:8 bb2:8 ab2:8 g2:8
end

# ---------------------------------------------------------------- 9
pattern break2 speed=6
  2 $shak8 $shak8 $shak8 $shak8
  3 @bass c3!C90:16 ab2!C90:16 eb2!C90:16 bb2!C90:16
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 bb2:16
  5 @soft $hook1 $hook2 $hook3 $hook4
  6 @choir g3:16 ab3:16 g3:16 f3:16
  7 @mallet [ c3:2 g3:2 eb3:2 g3:2 ]2 [ c3:2 ab3:2 eb3:2 ab3:2 ]2
  7 [ bb2:2 g3:2 eb3:2 g3:2 ]2 [ bb2:2 f3:2 d3:2 f3:2 ]2
  9 @strings c4:16 c4:16 bb3:16 bb3!452*16
end

# ---------------------------------------------------------------- 10
pattern build2 speed=6
  5 ^ .:63
  0 .:32 [ /K...K...K...K... ]2
  1 .:48 /g.g.d.d.ssssssss
  2 [ /..z...z...z...z. ]2 $hat8 /hhhhhhhhHHHHHHHH
  3 @bass c3!C90:16 ab2!C90:16 $bC-9 g2:3 g2:3 g2:2 g3:2 g2:3 g2:3
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 g2!A10*16
  6 @choir g3:16 ab3:16 bb3:16 b3:16
  7 @pluck .:32 $arpEb $arpG
  8 .:40 @riser c3:24
  9 @strings eb4:16 c4:16 eb4:16 d4!452*16
end

# ---------------------------------------------------------------- 11
pattern groove2 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clapg $clapg $clapg /....c..g....cgcc
  2 $hat16 $hat16b $hat16 $hat16b
  3 @bass $bC $bC-2 $bC-4 $bCs-5
  4 @padmin c3:16 @padmaj bb2:16 ab2:16 g2:16
  6 @soft g4:16 f4:16 eb4:16 d4:16
  7 @pluck $arpC $arpBb $arpAb $arpG
  8 @crash g4:64
  9 @strings $hookB1-12 $hookB2-12 $hookB3-12 $hookB4-12
end

# ---------------------------------------------------------------- 12
pattern groove3 speed=6
  0 $kick4 $kick4 $kick4 /k...k...k.k.kkkk
  1 $clapg $clapg $clapg /....c...sgssssss
  2 $hat16 $hat16b $hat16 /HhOhHhOhHHHHHHHH
  3 @bass $bC $bC-4 $bC-9 g2:3 g2:3 g2:2 g3:2 !102*6
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 g2:16
  5 @lead $hook1 $hook2 $hook3 d5:4 b4:4 d5:4 f5:4
  6 @choir g3:16 ab3:16 g3:16 b3:16
  7 @pluck $arpC $arpAb $arpEb $arpG
  8 $shak8 $shak8 $shak8 .:12 @tom c4 a3 f3 d3!204
  9 @strings c4:16 c4:16 bb3:16 b3!452*16
end

# ---------------------------------------------------------------- 13, 15
pattern climax1 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clapg $clapg $clapg /....c..g....cscs
  2 $hat16 $hat16b $hat16 $hat16b
  3 @bass $bC $bC-4 $bC-9 $bCs-2
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 bb2:16
  5 @lead $hook1 $hook2 $hookC3 $hookC4
  6 @choir g3:16 ab3:16 bb3:16 bb3:16
  7 @pluck $arpC $arpAb $arpEb $arpBb
  8 @crash g4:64
  9 @strings eb4:8 g4:8 ab4:8 c5:8 bb4:8 g4:8 f4:8 d4!452*8
end

# ---------------------------------------------------------------- 14
pattern climax2 speed=6
  0 $kick4 $kick4 $kick4 $kick4
  1 $clapg $clapg $clapg /....c..g....c..s
  2 $hat16 $hat16b $hat16 $hat16b
  3 @bass $bC $bC-2 $bC-4 $bCs-5
  4 @padmin c3:16 @padmaj bb2:16 ab2:16 g2:16
  5 @lead $hookB1 $hookB2 $hookB3 $hookB4
  6 @soft eb5:16 d5:16 c5:16 b4!461*16
  7 @pluck $arpC $arpBb $arpAb $arpG
  8 @crash g4:64
  9 @bell $hookB1-12 $hookB2-12 $hookB3-12 $hookB4-12
end

# ---------------------------------------------------------------- 16
pattern climax3 speed=6
  0 $kick4 $kick4 $kick4 /k...k...k.k.k.kk
  1 $clapg $clapg $clapg /....c...ssssssss
  2 $hat16 $hat16b $hat16 /HhHhHhHhHHHHHHHH
  3 @bass $bC $bC-4 $bC-9 g2:3 g2:3 g2:2 g3:2 g2:3 g3:3
  4 @padmin c3:16 @padmaj ab2:16 eb3:16 g2:16
  5 @lead $hook1 $hook2 $hookC3 d6:4 c6:2 b5:2 !461*8
  6 @choir g3:16 ab3:16 bb3:16 b3:16
  7 @pluck $arpC $arpAb $arpEb $arpG
  8 @crash g4:56 @tom c4 c4 a3 a3 f3 f3 d3!202 .
  9 @bell $hook1-12 $hook2-12 $hookC3-12 d5:4 c5:2 b4:2 b4:8
end

# ---------------------------------------------------------------- 17
pattern tag rows=16 speed=6
  0 /k.......k.....kk
  1 /c.......c...ssss
  3 @bass c3:2 ^:6 c3:2 ^:6
  4 @padmin c3:2 ^:6 ab2:2 ^:6
  5 @stab c4:2 ^:6 @stab ab3:2 ^:6
  6 ^ .:15
  7 @stab g4:2 ^:6 eb4:2 ^:6
  8 @impact c3:12 @tom a3 f3 d3!202 .
end

# ---------------------------------------------------------------- 18
pattern outro1 rows=16 speed=6
  0 /k...............
  3 @bass c3:16
  4 @padmin c3!EA2:16
  6 @choir g3:16
  8 @crash g4:16
  9 @bell g3:2 eb3:2 c3:2 d3:2 eb3:8
end

# ---------------------------------------------------------------- 19
pattern outro2 rows=16 speed=6
  3 @bass c3:2 [ !EB9 . ]7
  4 @padmin c3:2 [ !EB7 . ]7
  6 @choir c3:2 [ !EB7 . ]7
  9 @bell c3:8 !EB8:8
end

order intro beat build fill1 drop1 drop2 drop3 fill2
order break1 break2 build2 groove2 groove3
order climax1 climax2 climax1 climax3 tag outro1 outro2
order intro
)";

}  // namespace

ModuleLayout song1_layout() {
    ModuleLayout layout;
    layout.variant = 4;
    // The number of entries sets the channel count, ten here, matching the score's channels 0 to
    // 9. The values 5 and 10 lie equally far from the middle of the 0 to 15 range, with five
    // channels on each side.
    layout.pans = {5, 10, 10, 5, 5, 10, 5, 10, 5, 10};
    layout.samples = song1_instruments();
    // The 23 samples fill records 1 to 23, so records 24 to 31 are written as zeros except for
    // their c2_rate of 8363.
    layout.rate_only_records_up_to = 31;
    // This call has only the layout and the text to work from, so the pans and named samples must
    // be in place first. It supplies the patterns and the order list, whose 21 entries draw on 19
    // patterns, as intro and climax1 each appear twice.
    apply_song_text(layout, SONG1_SCORE);
    return layout;
}

// Each call renders the instruments and reads the score afresh, then returns bytes the caller
// owns. A layout the player cannot read raises std::invalid_argument in write_module, which passes
// straight through to the caller.
std::vector<uint8_t> make_song1_module() { return write_module(song1_layout()); }

}  // namespace sg::content::songs
