// The songs' source form: sections written as text a musician can read, which
// this unit expands into pattern cells.
//
//   drums k=kick:c3 g=snare:c3!C50     letters for drum step strings
//   motif hook e4:2 f4:2 g#4:4 ...     a named phrase, reused with $hook+5
//   pattern drop rows=48 speed=6       rows (a break ends a shorter pattern)
//     0 /k...s...k.k.s..g              channel 0, one character per row
//     3 @bass e1:4 e1:2 e2:2 | ...     notes with their length in rows
//   end
//   order intro drop drop ...
//
// Tokens of a channel line, each taking the rows it says:
//   @name          the instrument of the notes that follow (no row)
//   c3  f#2  eb4   a note (c3 is note 25, the reference pitch) for one row
//   .  ^           an empty row; a cut (volume 0)
//   !Cxx           an effect alone: command hex digit, parameter two hex digits
//   c3!443         a note with an effect
//   X:4            the token and three empty rows
//   X*4            the token's effect repeated on four rows (the note once)
//   /k.h.s.h.      a drum step string, one row per character ('.' empty)
//   $name+7        a motif, transposed by semitones
//   [ ... ]3       a group played three times
//   |              a bar line, for the eye only
//   # ...          a comment, to the end of the line
// Tone-portamento notes (effect 3) carry no instrument, so the sliding voice
// keeps its volume. A line's rows must add up to the pattern's rows exactly.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "content/songs/module_writer.h"

namespace sg::content::songs {

struct SongText {
    std::vector<Pattern> patterns;
    std::vector<std::string> pattern_names;
    std::vector<uint8_t> orders;
};

// Expands the source. Instrument names map to record numbers 1..n; a pattern
// header's speed= and tempo= become F effects on its first row and rows=N
// below 64 a pattern break on row N - 1. Throws std::invalid_argument with
// the line number on any error.
SongText parse_song_text(const std::string& source, const std::map<std::string, uint8_t>& instruments,
                         int channels);

// Expands `source` into `layout`'s patterns and orders: the layout's samples
// are the instruments, named in record order, and its pans give the channels.
void apply_song_text(ModuleLayout& layout, const std::string& source);

// Note number of a name such as "c3", "f#2" or "eb4"; 0 if it is not one.
int note_number(const std::string& name);

}  // namespace sg::content::songs
