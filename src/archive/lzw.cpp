#include "archive/lzw.h"

#include <memory>

#include "archive/lzw_core.h"

namespace sg {

namespace {

// A stream in host memory, handed out block by block as a file would be.
class MemorySource {
public:
    explicit MemorySource(std::span<const uint8_t> stream) : stream_(stream) {}
    uint8_t* block() { return block_.data(); }
    uint32_t read(uint32_t at, uint32_t n) {
        const size_t got = std::min<size_t>(n, stream_.size() - position_);
        // An empty stream may have no storage at all, and memcpy takes no
        // null source even for zero bytes.
        if (got == 0) return 0;
        std::memcpy(block_.data() + at, stream_.data() + position_, got);
        position_ += got;
        return uint32_t(got);
    }

private:
    std::span<const uint8_t> stream_;
    size_t position_ = 0;
    std::array<uint8_t, LZW_INPUT_BLOCK_BYTES> block_{};
};

class VectorSink {
public:
    VectorSink(std::vector<uint8_t>& out, size_t limit) : out_(out), limit_(limit) {}
    uint8_t* batch() { return batch_.data(); }
    bool flush(uint32_t n) {
        if (out_.size() + n > limit_) return false;
        out_.insert(out_.end(), batch_.begin(), batch_.begin() + n);
        return true;
    }
    void spend(uint64_t, uint64_t) {}

private:
    std::vector<uint8_t>& out_;
    size_t limit_;
    std::array<uint8_t, LZW_OUTPUT_BATCH_BYTES> batch_{};
};

// The code width the decoder reads at while its next_code is `next_code`.
uint32_t width_for(uint32_t next_code) {
    return next_code < 512 ? 9 : next_code < 1024 ? 10 : next_code < 2048 ? 11 : 12;
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t code, uint32_t width) {
        bits_ |= uint64_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            out_.push_back(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void finish() {
        if (count_) out_.push_back(uint8_t(bits_));
        bits_ = 0;
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t bits_ = 0;
    uint32_t count_ = 0;
};

// The encoder's dictionary: (prefix code, byte) -> code, open addressing over
// twice the dictionary's size. Key 0 marks a free slot, so keys are stored + 1.
class StringTable {
public:
    void clear() { keys_.fill(0); }
    static uint32_t key(uint32_t prefix, uint8_t byte) { return (prefix << 8 | byte) + 1; }
    // The slot that holds `k` or the free slot where it belongs.
    uint32_t slot(uint32_t k) const {
        uint32_t h = (k * 2654435761u) >> (32 - SLOT_BITS);
        while (keys_[h] && keys_[h] != k) h = (h + 1) & (SLOTS - 1);
        return h;
    }
    bool holds(uint32_t s) const { return keys_[s] != 0; }
    uint16_t code(uint32_t s) const { return codes_[s]; }
    void insert(uint32_t s, uint32_t k, uint16_t code) {
        keys_[s] = k;
        codes_[s] = code;
    }

private:
    static constexpr uint32_t SLOT_BITS = 13;
    static constexpr uint32_t SLOTS = 1u << SLOT_BITS;
    std::array<uint32_t, SLOTS> keys_{};
    std::array<uint16_t, SLOTS> codes_{};
};

}  // namespace

const char* lzw_status_text(LzwStatus status) {
    switch (status) {
    case LzwStatus::ok: return "ok";
    case LzwStatus::truncated: return "the stream breaks off before its end code";
    case LzwStatus::undefined_code: return "a code names no string yet";
    case LzwStatus::dictionary_full: return "a code past a full dictionary";
    case LzwStatus::output_overflow: return "the output passes the end of its destination";
    }
    return "?";
}

LzwStatus lzw_decode_bytes(LzwDecoder& decoder, std::span<const uint8_t> stream,
                           std::vector<uint8_t>& out, size_t max_output_bytes) {
    out.clear();
    MemorySource source(stream);
    VectorSink sink(out, max_output_bytes);
    return lzw_detail::decode_stream(decoder, source, sink);
}

LzwDecoded lzw_decode_bytes(std::span<const uint8_t> stream, size_t max_output_bytes) {
    auto decoder = std::make_unique<LzwDecoder>();
    LzwDecoded result;
    result.status = lzw_decode_bytes(*decoder, stream, result.bytes, max_output_bytes);
    return result;
}

std::vector<uint8_t> lzw_encode(std::span<const uint8_t> data) {
    std::vector<uint8_t> stream;
    stream.reserve(data.size() / 2 + 16);
    BitWriter bits(stream);

    // The decoder's next_code as it will stand when it reads the code being
    // written, which sets that code's width.
    uint32_t decoder_next = FIRST_FREE;
    bool after_clear = false;
    auto emit = [&](uint32_t code) {
        bits.put(code, width_for(decoder_next));
        if (code == CLEAR_CODE) {
            decoder_next = FIRST_FREE;
            after_clear = true;
        } else if (code != END_CODE) {
            if (after_clear) after_clear = false;  // the literal after a clear adds nothing
            else ++decoder_next;
        }
    };

    if (data.empty()) {
        emit(END_CODE);
        bits.finish();
        return stream;
    }

    auto table = std::make_unique<StringTable>();
    uint32_t next_code = FIRST_FREE;
    emit(CLEAR_CODE);
    uint32_t w = data[0];
    for (size_t i = 1; i < data.size(); ++i) {
        const uint8_t c = data[i];
        const uint32_t k = StringTable::key(w, c);
        const uint32_t s = table->slot(k);
        if (table->holds(s)) {
            w = table->code(s);
            continue;
        }
        emit(w);
        if (next_code < LZW_DICTIONARY_ENTRIES) {
            table->insert(s, k, uint16_t(next_code++));
        } else {
            // Entry 4,095 exists and the decoder has just made it: start over.
            emit(CLEAR_CODE);
            table->clear();
            next_code = FIRST_FREE;
        }
        w = c;
    }
    emit(w);
    emit(END_CODE);
    bits.finish();
    return stream;
}

}  // namespace sg
