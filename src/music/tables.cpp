#include "music/tables.h"

namespace sg {

void build_note_freq_table(NoteFreqTable& table, uint32_t& period_numerator) {
    // 64,431,828 / 87,300 = 738.05...: the frequency value of note 0 in 16.16.
    uint32_t b = (64'431'828u / 87'300u) * 65'536u;
    constexpr uint64_t SEMITONE_2_31 = 0x879C7C97u;  // 2^(1/12) x 2^31
    table[0] = 0;
    for (int k = 1; k < NOTE_FREQ_ENTRIES; ++k) {
        b = uint32_t((uint64_t(b) * SEMITONE_2_31) >> 31);
        table[k] = b >> 14;
    }
    period_numerator = table[1] * PERIOD_TABLE[1];
}

}  // namespace sg
