// A fixed run of bytes that starts as zeros, taken from the host already
// cleared: a large calloc is fresh pages from the kernel, so a page of it
// that the program never touches is never faulted in nor cleared, neither
// at power-on nor at exit (most of a 15 MB extended memory, for one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>

namespace sg::pc {

class ZeroedBytes {
public:
    ZeroedBytes() = default;
    explicit ZeroedBytes(size_t size_bytes)
        : bytes_(size_bytes ? static_cast<uint8_t*>(std::calloc(size_bytes, 1)) : nullptr), size_(size_bytes) {
        if (size_bytes && !bytes_) throw std::bad_alloc();
    }

    size_t size() const { return size_; }
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }
    std::span<uint8_t> span() { return {bytes_.get(), size_}; }
    std::span<const uint8_t> span() const { return {bytes_.get(), size_}; }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

}  // namespace sg::pc
