/*
 * Turns the text form of a song into pattern cells and an order list. parse_song_text reads line
 * by line and keeps one switch, in_pattern, that decides whether a line is a directive or a
 * channel's notes. Each channel line goes through an Expander, which flattens groups, motifs, drum
 * strings and row counts into Rows; finish_pattern then checks the lengths, adds the header's
 * effects and copies the Rows into cells. Names are looked up when they are used, so drums and
 * motifs must stand before the pattern lines that need them, and patterns before the order. Errors
 * found by these checks go through fail, which throws with a line number.
 */
#include "content/songs/song_text.h"

#include <cctype>
#include <sstream>
#include <stdexcept>

namespace sg::content::songs {

namespace {

// One channel's content for one row before it becomes a cell. has_effect is kept apart from
// command because "!000" is accepted as an effect, so command 0 alone can't tell whether the
// effect column is free.
struct Row {
    uint8_t note = 0;
    uint8_t instrument = 0;
    bool has_effect = false;
    uint8_t command = 0;
    uint8_t param = 0;
};

// A drum letter stands for one whole row: its note, instrument and effect.
using DrumHit = Row;

// Being noreturn, it lets callers use a looked-up iterator straight after the check without an
// else branch.
[[noreturn]] void fail(int line, const std::string& what) {
    throw std::invalid_argument("song text line " + std::to_string(line) + ": " + what);
}

// Splitting on whitespace runs yields no empty words, so the code below may read the first
// character of a token without a length check.
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "!Cxx": command digit and parameter byte.
bool parse_effect(const std::string& s, uint8_t& command, uint8_t& param) {
    // The length is exact: "!C50" gives command 12 and parameter 5 * 16 + 0 = 80. The outputs are
    // written only after all three digits have passed, so a failed call leaves them as they were.
    if (s.size() != 4 || s[0] != '!') return false;
    int c = hex_digit(s[1]), h = hex_digit(s[2]), l = hex_digit(s[3]);
    if (c < 0 || h < 0 || l < 0) return false;
    command = static_cast<uint8_t>(c);
    param = static_cast<uint8_t>(h * 16 + l);
    return true;
}

// Expands the tokens of one channel line. It holds references to the parser's tables, so those
// must outlive it, and it carries the current instrument, which the parser hands in at the start
// and reads back through instrument() for the channel's next line.
class Expander {
public:
    Expander(const std::map<std::string, uint8_t>& instruments, const std::map<std::string, std::vector<std::string>>& motifs,
             const std::map<char, DrumHit>& drums, int line, uint8_t instrument)
        : instruments_(instruments), motifs_(motifs), drums_(drums), line_(line), instrument_(instrument) {}

    uint8_t instrument() const { return instrument_; }

    // Appends the rows of the tokens to out, calling itself for groups and, through token, for
    // motifs. transpose is the sum of the shifts of all enclosing motifs.
    void expand(const std::vector<std::string>& tokens, int transpose, std::vector<Row>& out, int depth = 0) {
        // Groups and motifs both add to depth. Motifs are stored unexpanded, so one can name
        // itself; this limit turns that into an error instead of endless recursion.
        if (depth > 8) fail(line_, "motifs nested too deeply");
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string& t = tokens[i];
            if (t == "[") {
                // Finds the matching close by counting levels. The close carries its repeat count
                // in the same token, hence the test on its first character: in "[ a3 [ b3 ]2 ]3"
                // the "]2" brings level from 2 to 1 and the "]3" brings it to 0.
                int level = 1;
                size_t j = i + 1;
                for (; j < tokens.size(); ++j) {
                    if (tokens[j] == "[") ++level;
                    if (tokens[j][0] == ']' && --level == 0) break;
                }
                if (j == tokens.size()) fail(line_, "unclosed [");
                // A bare "]" plays the group once and "]0" drops it altogether.
                int times = tokens[j].size() > 1 ? std::stoi(tokens[j].substr(1)) : 1;
                std::vector<std::string> inner(tokens.begin() + static_cast<long>(i) + 1,
                                               tokens.begin() + static_cast<long>(j));
                // An instrument chosen inside the group stays in force for the next round and
                // after the group, unlike one chosen inside a motif.
                for (int r = 0; r < times; ++r) expand(inner, transpose, out, depth + 1);
                // Continues after the closing token, since the inner tokens have been expanded
                // already.
                i = j;
            } else {
                token(t, transpose, out, depth);
            }
        }
    }

private:
    // Handles one token that is not a group bracket. The first character picks the kind; what has
    // no special prefix is read as a note, rest, cut or lone effect.
    void token(const std::string& t, int transpose, std::vector<Row>& out, int depth) {
        if (t == "|") return;
        if (t[0] == '@') {
            if (t == "@-") {
                // Record numbers start at 1, so 0 means no instrument, and an ordinary note after
                // "@-" is an error until another is chosen.
                instrument_ = 0;
                return;
            }
            auto it = instruments_.find(t.substr(1));
            if (it == instruments_.end()) fail(line_, "unknown instrument " + t);
            instrument_ = it->second;
            return;
        }
        if (t[0] == '$') {
            // The first sign after the "$" ends the name: "$hook+5" gives the name "hook" and a
            // shift of 5, "$hook-3" a shift of -3. A motif whose name holds a plus or minus
            // therefore can't be reached.
            size_t sign = t.find_first_of("+-", 1);
            std::string name = t.substr(1, sign == std::string::npos ? std::string::npos : sign - 1);
            int shift = sign == std::string::npos ? 0 : std::stoi(t.substr(sign));
            auto it = motifs_.find(name);
            if (it == motifs_.end()) fail(line_, "unknown motif " + t);
            // The motif starts with the caller's instrument but may change it; restoring it
            // afterwards keeps such a change from leaking into the notes that follow.
            uint8_t saved = instrument_;
            // Shifts add up: a motif called with +5 that calls another with +7 plays the inner one
            // 12 semitones higher.
            expand(it->second, transpose + shift, out, depth + 1);
            instrument_ = saved;
            return;
        }
        if (t[0] == '/') {
            for (size_t i = 1; i < t.size(); ++i) {
                Row r;
                // Both '.' and '-' give an empty row. A drum hit is copied as defined, so
                // transpose has no effect on it.
                if (t[i] != '.' && t[i] != '-') {
                    auto it = drums_.find(t[i]);
                    if (it == drums_.end()) fail(line_, std::string("unknown drum letter ") + t[i]);
                    r = it->second;
                }
                out.push_back(r);
            }
            return;
        }
        // HEAD [!EFF] [:N | *N]
        std::string head = t, count;
        char count_kind = 0;
        // Cuts off the row count first, so "c3!443*4" becomes head "c3!443", kind '*' and count
        // "4".
        size_t mark = t.find_first_of(":*");
        if (mark != std::string::npos) {
            head = t.substr(0, mark);
            count_kind = t[mark];
            count = t.substr(mark + 1);
        }
        int rows = 1;
        if (count_kind) {
            // Allowing digits only keeps out signs and trailing characters, which stoi would
            // accept.
            if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos)
                fail(line_, "bad row count in " + t);
            rows = std::stoi(count);
            if (rows < 1 || rows > 64) fail(line_, "row count out of range in " + t);
        }
        Row first;
        std::string note_part = head, effect_part;
        // The effect part keeps its "!", as parse_effect expects. A lone "!C20" leaves note_part
        // empty, and ".!C20" is an empty note with an effect.
        size_t bang = head.find('!');
        if (bang != std::string::npos) {
            note_part = head.substr(0, bang);
            effect_part = head.substr(bang);
        }
        if (!effect_part.empty()) {
            if (!parse_effect(effect_part, first.command, first.param)) fail(line_, "bad effect " + effect_part);
            first.has_effect = true;
        }
        if (note_part == "^") {
            // A cut is itself written as a volume effect, and a row has a single effect column.
            if (first.has_effect) fail(line_, "a cut takes no other effect");
            first.has_effect = true;
            first.command = 0x0C;
            first.param = 0;
        } else if (note_part == ".") {
        } else if (!note_part.empty()) {
            int n = note_number(note_part);
            if (n == 0) fail(line_, "bad note " + note_part);
            // note_number has already checked the written note, but transposing may move it out of
            // 1..77: e7 is 77, so a shift of +1 fails here.
            n += transpose;
            if (n < 1 || n > 77) fail(line_, "note out of range in " + t);
            first.note = static_cast<uint8_t>(n);
            // A slide to a note leaves the instrument column at 0 and so needs no current
            // instrument either.
            bool portamento = first.has_effect && first.command == 0x3;
            if (!portamento) {
                if (instrument_ == 0) fail(line_, "note without an instrument: " + t);
                first.instrument = instrument_;
            }
        } else if (!first.has_effect) {
            fail(line_, "empty token " + t);
        }
        out.push_back(first);
        // The first row is already out, so ":4" adds three empty rows and "*4" adds three rows
        // with the effect alone. The note and instrument are not repeated, so the note is struck
        // once.
        for (int r = 1; r < rows; ++r) {
            Row next;
            if (count_kind == '*') {
                next.has_effect = first.has_effect;
                next.command = first.command;
                next.param = first.param;
            }
            out.push_back(next);
        }
    }

    const std::map<std::string, uint8_t>& instruments_;
    const std::map<std::string, std::vector<std::string>>& motifs_;
    const std::map<char, DrumHit>& drums_;
    int line_;
    uint8_t instrument_;
};

// Puts an effect on the row of the highest channel whose effect column is free.
void place_effect(std::vector<std::vector<Row>>& tracks, size_t row, uint8_t command, uint8_t param, int line,
                  const char* what) {
    // Counts down with an unsigned index: the test comes before the decrement, so the loop ends
    // cleanly after channel 0. Effects written in the song are never overwritten; if all channels
    // have one on this row, it is an error.
    for (size_t ch = tracks.size(); ch-- > 0;) {
        if (!tracks[ch][row].has_effect) {
            tracks[ch][row].has_effect = true;
            tracks[ch][row].command = command;
            tracks[ch][row].param = param;
            return;
        }
    }
    fail(line, std::string("no free effect column for the ") + what);
}

}  // namespace

// Works out the number from letter, accidental and octave digit: "eb4" is 12 * 3 + 3 + 1 = 40 and
// "f#2" is 12 + 6 + 1 = 19. Accidentals may cross the octave, so "cb2" gives 12, the same as "b1".
int note_number(const std::string& name) {
    static constexpr int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (name.size() < 2 || name.size() > 3) return 0;
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    if (letter < 'a' || letter > 'g') return 0;
    int pc = SEMITONE[letter - 'a'];
    size_t at = 1;
    // The length settles what a second 'b' means: in "bb3" it is a flat, while "b3" is the plain
    // note b.
    if (name.size() == 3) {
        if (name[1] == '#') ++pc;
        else if (name[1] == 'b') --pc;
        else return 0;
        at = 2;
    }
    if (!std::isdigit(static_cast<unsigned char>(name[at]))) return 0;
    int octave = name[at] - '0';
    // Octave 1 holds notes 1..12 (c1 is note 1), so c3 is note 25.
    int n = 12 * (octave - 1) + pc + 1;
    return n >= 1 && n <= 77 ? n : 0;
}

// Instruments are given by name with their record numbers; channels fixes how many tracks each
// pattern has and which channel numbers are allowed.
SongText parse_song_text(const std::string& source, const std::map<std::string, uint8_t>& instruments,
                         int channels) {
    SongText song;
    std::map<std::string, std::vector<std::string>> motifs;
    std::map<char, DrumHit> drums;
    std::map<std::string, uint8_t> pattern_index;

    std::istringstream in(source);
    std::string raw;
    int line = 0;
    bool in_pattern = false;
    int pattern_rows = 64, pattern_line = 0;
    int pattern_speed = 0, pattern_tempo = 0;
    std::string pattern_name;
    std::vector<std::vector<Row>> tracks;
    std::vector<uint8_t> track_instrument;  // carries over to the channel's next line

    auto finish_pattern = [&]() {
        for (int ch = 0; ch < channels; ++ch) {
            auto& tr = tracks[static_cast<size_t>(ch)];
            // A channel with no line in the pattern is silent. One that has rows must match the
            // header's count exactly, so a miscounted bar is reported instead of shifting the
            // music.
            if (tr.empty()) tr.resize(static_cast<size_t>(pattern_rows));
            if (tr.size() != static_cast<size_t>(pattern_rows))
                fail(pattern_line, "pattern " + pattern_name + " channel " + std::to_string(ch) + " has " +
                                       std::to_string(tr.size()) + " rows, not " + std::to_string(pattern_rows));
            // Cells always cover the full grid; the rows added here lie after the break of a
            // shorter pattern.
            tr.resize(PATTERN_ROWS);
        }
        // Tempo and speed share command 0x0F and are told apart by value, so each needs its own
        // channel on row 0. Tempo is placed first and takes the highest free one.
        if (pattern_tempo) place_effect(tracks, 0, 0x0F, static_cast<uint8_t>(pattern_tempo), pattern_line, "tempo");
        if (pattern_speed) place_effect(tracks, 0, 0x0F, static_cast<uint8_t>(pattern_speed), pattern_line, "speed");
        // With rows=48 the break goes on row 47, the last one played. It is placed after the other
        // two, so with rows=1 all three compete for the same row.
        if (pattern_rows < 64)
            place_effect(tracks, static_cast<size_t>(pattern_rows - 1), 0x0D, 0, pattern_line, "pattern break");
        Pattern p;
        // Cells lie row by row, with the channels side by side: with 4 channels, row 2 of channel
        // 1 is cell 2 * 4 + 1 = 9.
        p.cells.resize(PATTERN_ROWS * static_cast<size_t>(channels));
        for (size_t r = 0; r < PATTERN_ROWS; ++r)
            for (size_t ch = 0; ch < static_cast<size_t>(channels); ++ch) {
                const Row& row = tracks[ch][r];
                Cell& c = p.cells[r * static_cast<size_t>(channels) + ch];
                c.note = row.note;
                c.instrument = row.instrument;
                c.command = row.command;
                c.param = row.param;
            }
        // The size before push_back is the index the new pattern will get, so this must come
        // first.
        pattern_index[pattern_name] = static_cast<uint8_t>(song.patterns.size());
        song.patterns.push_back(std::move(p));
        song.pattern_names.push_back(pattern_name);
        in_pattern = false;
    };

    std::string pending;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so messages match the line in the
        // source.
        ++line;
        // A comment is a word that starts with '#' ('#' inside a word is a sharp).
        size_t hash = raw.find('#');
        // Skips each '#' that follows a non-space: in "f#2 # low" the first belongs to the note
        // and the second starts the comment.
        while (hash != std::string::npos && hash > 0 && !std::isspace(static_cast<unsigned char>(raw[hash - 1])))
            hash = raw.find('#', hash + 1);
        std::string text = hash == std::string::npos ? raw : raw.substr(0, hash);
        std::vector<std::string> words = split(text);
        if (words.empty()) continue;
        const std::string& key = words[0];
        if (in_pattern) {
            if (key == "end") {
                finish_pattern();
                continue;
            }
            if (key.find_first_not_of("0123456789") != std::string::npos) fail(line, "expected a channel number");
            int ch = std::stoi(key);
            if (ch < 0 || ch >= channels) fail(line, "channel out of range");
            // A fresh Expander for each line takes up the instrument with which this channel's
            // previous line ended.
            Expander ex(instruments, motifs, drums, line, track_instrument[static_cast<size_t>(ch)]);
            std::vector<std::string> body(words.begin() + 1, words.end());
            // Rows are appended, so a channel may be spread over several lines with the same
            // number.
            ex.expand(body, 0, tracks[static_cast<size_t>(ch)]);
            track_instrument[static_cast<size_t>(ch)] = ex.instrument();
            continue;
        }
        if (key == "drums") {
            for (size_t i = 1; i < words.size(); ++i) {
                const std::string& w = words[i];
                size_t eq = w.find('='), colon = w.find(':');
                // The '=' must be the second character, which makes the drum name a single letter.
                // "g=snare:c3!C50" splits into 'g', "snare" and "c3!C50".
                if (eq != 1 || colon == std::string::npos) fail(line, "bad drum " + w);
                DrumHit hit;
                auto it = instruments.find(w.substr(2, colon - 2));
                if (it == instruments.end()) fail(line, "unknown instrument in " + w);
                hit.instrument = it->second;
                std::string rest = w.substr(colon + 1);
                size_t bang = rest.find('!');
                // Without a "!" bang is npos, and substr then takes the whole rest as the note.
                int n = note_number(rest.substr(0, bang));
                if (n == 0) fail(line, "bad note in " + w);
                hit.note = static_cast<uint8_t>(n);
                if (bang != std::string::npos) {
                    if (!parse_effect(rest.substr(bang), hit.command, hit.param)) fail(line, "bad effect in " + w);
                    hit.has_effect = true;
                }
                drums[w[0]] = hit;
            }
        } else if (key == "motif") {
            if (words.size() < 3) fail(line, "empty motif");
            // Kept as raw tokens, so a mistake inside a motif is reported at the channel line that
            // plays it. A second motif of the same name replaces the first for later lines.
            motifs[words[1]] = std::vector<std::string>(words.begin() + 2, words.end());
        } else if (key == "pattern") {
            if (words.size() < 2) fail(line, "pattern without a name");
            pattern_name = words[1];
            if (pattern_index.count(pattern_name)) fail(line, "pattern " + pattern_name + " defined twice");
            pattern_rows = 64;
            pattern_speed = pattern_tempo = 0;
            for (size_t i = 2; i < words.size(); ++i) {
                const std::string& w = words[i];
                size_t eq = w.find('=');
                if (eq == std::string::npos) fail(line, "bad pattern option " + w);
                std::string opt = w.substr(0, eq);
                int v = std::stoi(w.substr(eq + 1));
                // The ranges of speed (1 to 31) and tempo (32 to 255) must not overlap, because
                // both end up as the parameter of the same command.
                if (opt == "rows" && v >= 1 && v <= 64) pattern_rows = v;
                else if (opt == "speed" && v >= 1 && v < 0x20) pattern_speed = v;
                else if (opt == "tempo" && v >= 0x20 && v <= 255) pattern_tempo = v;
                else fail(line, "bad pattern option " + w);
            }
            // Each pattern starts with empty tracks and no instruments, so it does not depend on
            // the pattern written before it.
            tracks.assign(static_cast<size_t>(channels), {});
            track_instrument.assign(static_cast<size_t>(channels), 0);
            in_pattern = true;
            pattern_line = line;
        } else if (key == "order") {
            for (size_t i = 1; i < words.size(); ++i) {
                auto it = pattern_index.find(words[i]);
                if (it == pattern_index.end()) fail(line, "order names unknown pattern " + words[i]);
                // Several order lines simply continue the same list.
                song.orders.push_back(it->second);
            }
        } else {
            fail(line, "unknown directive " + key);
        }
    }
    if (in_pattern) fail(line, "pattern " + pattern_name + " has no end");
    return song;
}

void apply_song_text(ModuleLayout& layout, const std::string& source) {
    std::map<std::string, uint8_t> names;
    // Record numbers are the sample's index plus 1, leaving 0 free for "none". If two samples
    // share a name, the later one wins.
    for (size_t i = 0; i < layout.samples.size(); ++i) names[layout.samples[i].name] = static_cast<uint8_t>(i + 1);
    SongText text = parse_song_text(source, names, static_cast<int>(layout.pans.size()));
    // The layout is touched only after the whole text has parsed, so an error leaves it unchanged.
    layout.patterns = std::move(text.patterns);
    layout.orders = std::move(text.orders);
}

}  // namespace sg::content::songs
