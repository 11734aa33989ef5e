// The second song (Entry::second_song): E Phrygian dominant and A minor,
// 127 BPM, eight rows a beat at speed 3, so a pattern is two bars. It plays
// from the flight along the rock band to the end of the credits.
//
// Sections by order entry (bars of 4/4):
//   0      intro: drone bar played three times (pattern loop), then a pickup
//   1-2    the groove: kick, darbuka, bass, oud over E F G F
//   3-8    hook A on the ney, then with strings
//   9-12   breakdown over Am G F E: bells, choir, ney   (the sliding picture)
//   13-14  build with riser and snare roll
//   15-16  groove again, its first bar looped          (the object slides in)
//   17-22  climax: hook A an octave up                  (the twist)
//   23-26  theme B, Andalusian, on the ney              (the blended object)
//   27-29  bells and pads                               (the credits fade in)
//   30-39  the last round under the credits roll: A, B, climax
//   40     the final E major, fading while the credits fade out
#include "content/songs/instruments.h"
#include "content/songs/song_text.h"
#include "content/songs/songs.h"

namespace sg::content::songs {

namespace {

std::vector<Sample> song2_instruments() {
    std::vector<Sample> s;
    s.push_back(make_kick("kick", 5900, {37, 8363, 255, 124, 201}, 150, 45, 0.032, 0.2));
    s.push_back(make_snare("snare", 6650, {44, 8363, 255, 122, 202}, 190, 0.11, 0.9));
    s.push_back(make_clap("clap", 5940, {44, 8363, 192, 122, 203}));
    s.push_back(make_hat("hat", 2350, {49, 8363, 192, 100, 204}, 0.02));
    s.push_back(make_hat("ohat", 11100, {49, 8363, 192, 100, 205}, 0.18));
    s.push_back(make_cymbal("crash", 38068, {44, 8363, 192, 118, 206}, 0.7));
    s.push_back(make_tom("doum", 7000, {37, 8363, 255, 122, 207}, 140, 95, 0.14, 0.25));
    s.push_back(make_rim("tek", 2600, {44, 8363, 192, 120, 208}, 2100));
    BassShape bass;
    bass.cutoff_hz = 380;
    bass.peak_hz = 1800;
    bass.sweep_s = 0.09;
    bass.q = 1.8;
    bass.sub = 0.8;
    bass.square_mix = 0.3;
    s.push_back(make_bass("bass", 4200, {25, 8363, 255, 118, 209}, C2_HZ, bass));
    PadShape major;
    major.voices = 2;
    major.loop_s = 1.8;
    major.bright_hz = 1600;
    major.attack_s = 0.3;
    major.chord = {{1, 1}, {5, 4}, {3, 2}, {2, 1}};
    s.push_back(make_pad("padmaj", 17600, {25, 8363, 192, 116, 210}, C3_HZ, major));
    PadShape minor = major;
    minor.chord = {{1, 1}, {6, 5}, {3, 2}, {2, 1}};
    s.push_back(make_pad("padmin", 17600, {25, 8280, 192, 116, 211}, C3_HZ, minor));
    PadShape strings;
    strings.voices = 5;
    strings.loop_s = 1.6;
    strings.bright_hz = 2400;
    strings.attack_s = 0.15;
    strings.vibrato_hz = 5.0;
    strings.vibrato_cents = 9;
    s.push_back(make_pad("strings", 14000, {25, 8413, 192, 118, 212}, C3_HZ, strings));
    PadShape ney;
    ney.voices = 2;
    ney.loop_s = 0.9;
    ney.bright_hz = 1300;
    ney.attack_s = 0.05;
    ney.square_mix = 0.5;
    ney.breath = 0.12;
    s.push_back(make_pad("ney", 9000, {25, 8363, 255, 120, 213}, C3_HZ, ney));
    s.push_back(make_pluck("oud", 12000, {25, 8363, 192, 120, 214}, C3_HZ, 0.75, 1.0));
    s.push_back(make_bell("bell", 13400, {25, 8363, 192, 120, 215}, C5_HZ, 1.4, 2.0, 1.2));
    PadShape choir;
    choir.voices = 4;
    choir.loop_s = 1.7;
    choir.bright_hz = 3000;
    choir.attack_s = 0.35;
    choir.formant = 0.9;
    choir.vibrato_hz = 4.5;
    choir.vibrato_cents = 6;
    s.push_back(make_pad("choir", 16000, {25, 8363, 192, 116, 216}, C3_HZ, choir));
    s.push_back(make_riser("riser", 16464, {25, 8363, 255, 118, 217}, 250, 3600));
    s.push_back(make_bell("zill", 6450, {49, 8363, 192, 112, 218}, 2800, 1.47, 1.6, 0.35));
    return s;
}

// Channels: 0 kick, 1 darbuka and clap, 2 hats, 3 bass, 4 chord pad, 5 ney
// (the lead), 6 oud and choir, 7 strings, bells, crash and riser.
constexpr const char* SONG2_SCORE = R"(
drums k=kick:c4 K=kick:c4!C80
drums D=doum:c4 T=tek:g4 t=tek:g4!903 c=clap:g4 s=snare:g4 g=snare:g4!C50
drums h=hat:c5!C80 H=hat:c5 w=hat:c5!ED1 o=ohat:c5 O=ohat:c5!910
drums z=zill:c5

# one bar of drums, eight rows a beat
motif kick4  /k.......k.......k.......k.......
motif darb   /D...T...c...T...D...t...c...t...
motif darb2  /D...T...c...T.T.D...t...c.T.t.TT
motif darb0  /D...T.......T...D...t.......t...
motif hats   /h.h.o.h.h.h.o.h.h.h.o.h.h.w.o.h.
motif hats2  /H.h.o.h.h.h.O.h.H.h.o.h.h.w.o.w.
motif hat8   /....h.......h.......h.......h...

# bass, one bar on E
motif bE  e2:6 e2:2 e3:4 e2:4 b2:4 e2:4 e3:4 d3:4
motif bE2 e2:6 e2:2 e3:4 e2:4 b2:4 e2:4 e3!306:4 b2:4

# oud, sixteenths over a bar
motif oE  [ e4:2 b4:2 g#4:2 b4:2 e5:2 b4:2 g#4:2 b4:2 ]2
motif oF  [ f4:2 c5:2 a4:2 c5:2 f5:2 c5:2 a4:2 c5:2 ]2
motif oG  [ g4:2 d5:2 b4:2 d5:2 g5:2 d5:2 b4:2 d5:2 ]2
motif oAm [ a4:2 e5:2 c5:2 e5:2 a5:2 e5:2 c5:2 e5:2 ]2

# hook A over E F G F
motif hA1 e5:2 !001*6 f5:4 g#5:4 a5:4 g#5:4 f5:4 e5:4
motif hA2 a5:8 c6:4 b5:4 a5:4 g#5:4 f5:2 !441*6
motif hA3 g5:8 f5:4 e5:4 d5:4 e5:4 f5:4 g5:4
motif hA4 a5:4 !441*8 g#5:4 f5:4 e5:2 !001*10
# an octave up for the climax (the top F is the song's highest note)
motif hC1 e6:2 !001*6 f6:4 e6:4 c6:4 b5:4 a5:4 g#5:4
motif hC2 c6:8 a5:4 c6:4 f6:4 !441*4 e6:4 c6:4
motif hC3 d6:8 b5:4 g5:4 a5:4 b5:4 c6:4 d6:4
motif hC4 c6:4 !441*8 a5:4 g#5:4 f5:4 e5:2 !001*6
# theme B over Am G F E
motif hB1 e5:8 c5:4 a4:4 b4:4 c5:4 d5:4 e5:4
motif hB2 d5:4 !441*8 b4:4 g4:4 b4:4 d5:4 c5!304:4
motif hB3 c5:8 a4:4 f4:4 a4:4 c5:4 f5:8
motif hB4 e5:8 f5:4 e5:4 d5:4 c5:4 b4:4 g#4:4

# ---------------------------------------------------------------- 0
# the first bar plays three times, then the pickup bar
pattern intro speed=3 tempo=127
  0 !E60 .:30 !E62 .:32
  1 /D...............................  /D.......D.......D...T.T.D.TTTTTT
  4 . @padmaj e3!C60 [ !A10 .:3 ]7 .:2 e3:32
  6 @choir b3:32 .:16 @oud e4:2 f4:2 g#4:2 a4:2 b4:2 c5:2 d5:2 e5:2
  7 @zill .:24 c5:8 @riser c3:32
end

# ---------------------------------------------------------------- 1, 2
pattern grooveEF speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hat8 $hats
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  6 @oud $oE $oF
  7 @crash g4:64
end

pattern grooveGF speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  6 @oud $oG $oF
end

# ---------------------------------------------------------------- 3..8
pattern hookA1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hA1 $hA2
  6 @oud $oE $oF
  7 @crash g4:64
end

pattern hookA2 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  5 @ney $hA3 $hA4
  6 @oud $oG $oF
end

pattern hookA1s speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hA1 $hA2
  6 @oud $oE $oF
  7 @strings g#4:32 a4!452*32
end

pattern hookA2s speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  5 @ney $hA3 $hA4
  6 @oud $oG $oF
  7 @strings b4:32 c5!452*32
end

pattern hookA2end speed=3
  0 $kick4 /k.......k.......k.......k.k.k.kk
  1 $darb /s.s.s.s.s.s.s.s.ssssssssssssssss
  2 $hats /H.H.H.H.H.H.H.H.H.H.H.H.H.H.H.H.
  3 @bass $bE+3 f2:4 f2:4 f2:4 f2:4 e2:4 e2:4 e2:4 e2:4
  4 @padmaj g3:32 f3:16 e3:16
  5 @ney $hA3 a5:4 !441*8 g#5:4 f5:4 e5:2 !601*10
  6 @oud $oG $oF
  7 @strings b4:32 c5!452*16 b4!452*16
end

# ---------------------------------------------------------------- 9..12
# breakdown under the sliding picture: Am G F E, no kick
pattern breakAmG speed=3
  5 ^ .:63
  3 @bass a2!C80:32 g2!C80:32
  4 @padmin a2:32 @padmaj g2:32
  6 @choir e3:32 d3:32
  7 @bell e3:8 c3:8 a2:8 b2:8 d3:16 b2:8 g2:8
end

pattern breakFE speed=3
  2 .:32 $hat8
  3 @bass f2!C80:32 e2!C80:32
  4 @padmaj f2:32 e3:32
  6 @choir c3:32 b2:32
  7 @bell c3:8 a2:8 f2:8 a2:8 g#2:16 b2:16
end

pattern breakAmG2 speed=3
  1 $darb0 $darb0
  2 $hat8 $hat8
  3 @bass a2!C80:32 g2!C80:32
  4 @padmin a2:32 @padmaj g2:32
  5 @ney $hB1-12 $hB2-12
  6 @oud $oAm $oG
  7 @bell e3:8 c3:8 a2:8 b2:8 d3:16 b2:8 g2:8
end

pattern breakFE2 speed=3
  1 $darb0 $darb0
  2 $hat8 $hats
  3 @bass f2!C80:32 e2!C80:32
  4 @padmaj f2:32 e3:32
  5 @ney $hB3-12 $hB4-12
  6 @oud $oF $oE
  7 @strings a4:32 g#4!452*32
end

# ---------------------------------------------------------------- 13, 14
pattern build1 speed=3
  5 ^ .:63
  0 /K...............K...............K...............K.......K.......
  1 $darb $darb2
  2 $hat8 $hats
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3!A10*32
  6 @oud $oE $oF
  7 @strings g#4:32 a4!452*32
end

pattern build2 speed=3
  0 $kick4 /k...k...k...k...k.k.k.k.kkkkkkkk
  1 /g...g...g...g...g.g.g.g.g.g.g.g. /s.s.s.s.s.s.s.s.ssssssssssssssss
  2 $hats /H.H.H.H.H.H.H.H.HHHHHHHHHHHHHHHH
  3 @bass $bE+3 f2:8 f2:8 f2:4 f2:4 f2:2 f2:2 f3!303:4
  4 @padmaj g3:32 f3!A10*32
  6 @oud $oG $oF
  7 @riser c3:64
end

# ---------------------------------------------------------------- 15, 16
# the first bar plays twice
pattern grooveLoop speed=3
  0 !E60 .:30 !E61 .:32
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 .:32 @ney e5:8 f5:8 g#5:8 a5!441*8
  6 @oud $oE $oF
  7 @crash g4:64
end

pattern grooveRise speed=3
  0 $kick4 $kick4
  1 $darb /s.s.s.s.s.s.s.s.ssssssssssssssss
  2 $hats $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  5 @ney b5:16 !441*16 c6:16 !441*8 b5:8
  6 @oud $oG $oF
  7 @strings d5:32 c5!452*32
end

# ---------------------------------------------------------------- 17..22
pattern climax1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hC1 $hC2
  6 @oud $oE $oF
  7 @strings g#4:32 a4!452*32
end

pattern climax2 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  5 @ney $hC3 $hC4
  6 @oud $oG $oF
  7 @strings b4:32 c5!452*32
end

pattern climaxFill rows=32 speed=3
  0 /k.......k.......k...k...k.k.kkkk
  1 /s.s.s.s.s.s.s.s.ssssssssssssssss
  2 /H.H.H.H.H.H.H.H.HHHHHHHHHHHHHHHH
  3 @bass e2:8 e2:8 e3:4 e3:4 b2!304:8
  4 @padmaj e3!A10*32
  5 @ney b5:16 !441*16
  6 @choir b3:32
  7 @riser c3:32
end

pattern climax3 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hC1 $hC2
  6 @oud $oE $oF
  7 @crash g4:64
end

pattern climaxTag rows=32 speed=3
  0 $kick4
  1 /c.......c.......c.......cccccccc
  2 /H.H.H.H.H.H.H.H.H.H.H.H.H.H.H.H.
  3 @bass $bE+3
  4 @padmaj g3:32
  5 @ney $hC3
  6 @oud $oG
  7 @bell b3:8 a3:8 g3:8 d3:8
end

# ---------------------------------------------------------------- 23..26
pattern themeB1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass a2:6 a2:2 a3:4 a2:4 e3:4 a2:4 a3:4 g3:4 $bE+3
  4 @padmin a2:32 @padmaj g2:32
  5 @ney $hB1 $hB2
  6 @oud $oAm $oG
  7 @crash g4:64
end

pattern themeB2 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE+1 $bE2
  4 @padmaj f2:32 e3:32
  5 @ney $hB3 $hB4
  6 @oud $oF $oE
  7 @strings a4:32 g#4!452*32
end

pattern themeBshort rows=32 speed=3
  0 $kick4
  1 $darb2
  2 $hats2
  3 @bass a2:6 a2:2 a3:4 a2:4 e3:4 a2:4 a3:4 g3:4
  4 @padmin a2:32
  5 @ney e5:8 a5:8 c6:8 b5:8
  6 @oud $oAm
  7 @strings c5!452*32
end

# ---------------------------------------------------------------- 27..29
# the credits picture fades in: pads and bells
pattern trans1 rows=32 speed=3
  5 ^ .:31
  3 @bass a2!C80:32
  4 @padmin a2:32
  6 @choir e3:32
  7 @bell e3:8 c3:8 a2:8 b2:8
end

pattern trans2 rows=32 speed=3
  3 @bass f2!C80:32
  4 @padmaj f2:32
  6 @choir c3:32
  7 @bell c3:8 a2:8 f2:8 a2:8
end

pattern trans3 rows=48 speed=3
  0 .:32 /k...k...k.k.kkkk
  1 .:32 /s.s.s.s.ssssssss
  3 @bass e2!C80:32 e2:4 e2:4 e3:4 b2!304:4
  4 @padmaj e3:48
  6 @choir b2:48
  7 @bell g#2:16 b2:16 @riser c3:16
end

# ---------------------------------------------------------------- 30..39
pattern finalA1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hA1 $hA2
  6 @oud $oE $oF
  7 @crash g4:64
end

pattern finalA2 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats $hats2
  3 @bass $bE+3 $bE2+1
  4 @padmaj g3:32 f3:32
  5 @ney $hA3 $hA4
  6 @oud $oG $oF
  7 @strings b4:32 c5!452*32
end

pattern finalA2b rows=48 speed=3
  0 $kick4 /k...k...k.k.kkkk
  1 $darb /s.s.s.s.ssssssss
  2 $hats2 /HHHHHHHHHHHHHHHH
  3 @bass $bE+3 f2:4 f2:4 f3:4 e2!304:4
  4 @padmaj g3:32 f3:16
  5 @ney $hA3 a5:4 !441*4 g#5:4 f5:4
  6 @oud $oG f4:2 c5:2 a4:2 c5:2 f5:2 c5:2 a4:2 c5:2
  7 @strings b4:32 c5!452*16
end

pattern finalB1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass a2:6 a2:2 a3:4 a2:4 e3:4 a2:4 a3:4 g3:4 $bE+3
  4 @padmin a2:32 @padmaj g2:32
  5 @ney $hB1 $hB2
  6 @oud $oAm $oG
  7 @crash g4:64
end

pattern finalB2 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass $bE+1 $bE2
  4 @padmaj f2:32 e3:32
  5 @ney $hB3 $hB4
  6 @oud $oF $oE
  7 @strings a4:32 g#4!452*32
end

pattern finalC1 speed=3
  0 $kick4 $kick4
  1 $darb $darb2
  2 $hats2 $hats2
  3 @bass $bE $bE+1
  4 @padmaj e3:32 f3:32
  5 @ney $hC1 $hC2
  6 @oud $oE $oF
  7 @strings g#4:32 a4!452*32
end

pattern finalC2 rows=32 speed=3
  0 $kick4
  1 $darb2
  2 $hats2
  3 @bass $bE+3
  4 @padmaj g3:32
  5 @ney $hC3
  6 @oud $oG
  7 @crash g4:32
end

# ---------------------------------------------------------------- 40
pattern ending speed=3
  0 /k...............................  .:32
  3 @bass e2:2 [ !EB4 .:3 ]15 .:2
  4 @padmaj e3:2 [ !EB2 . ]31
  5 @ney e5:8 !601*24 .:32
  6 @choir b3:2 [ !EB2 . ]31
  7 @bell e3:16 b2:16 e2:32
end

order intro grooveEF grooveGF hookA1 hookA2 hookA1s hookA2s hookA1s hookA2end
order breakAmG breakFE breakAmG2 breakFE2 build1 build2
order grooveLoop grooveRise climax1 climax2 climax1 climaxFill climax3 climaxTag
order themeB1 themeB2 themeBshort themeB2 trans1 trans2 trans3
order finalA1 finalA2 finalA1 finalA2b finalB1 finalB2 finalC1 finalC2 finalC1 finalB2 ending
)";

}  // namespace

ModuleLayout song2_layout() {
    ModuleLayout layout;
    layout.variant = 4;
    layout.pans = {5, 10, 10, 5, 5, 10, 5, 10};
    layout.samples = song2_instruments();
    layout.rate_only_records_up_to = 31;
    apply_song_text(layout, SONG2_SCORE);
    return layout;
}

std::vector<uint8_t> make_song2_module() { return write_module(song2_layout()); }

}  // namespace sg::content::songs
