#include "pc/machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "pc/bios.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/gf1.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/vga.h"
#include "pc/xms.h"

namespace sg::pc {

namespace {

// Native routines sit 4 bytes apart in the BIOS segment from F000:1000; each
// stub holds an IRET (CFh) so that a vector dumped from memory looks real.
constexpr uint32_t STUB_FIRST_LINEAR = 0xF1000;
constexpr uint32_t STUB_SPACING = 4;
constexpr uint32_t STUB_CAPACITY = 0x3000 / STUB_SPACING;

// Clears a flag on every way out of a scope, exceptions included.
struct FlagGuard {
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

// A run that lies wholly in the VGA's address range, which the card then
// takes as one block (the same as byte by byte, only faster).
bool within_video(uint32_t linear, uint32_t bytes) {
    return bytes > 0 && linear >= VIDEO_FIRST && uint64_t(linear) + bytes - 1 <= VIDEO_LAST;
}

}  // namespace

Machine::Machine(MachineSettings settings, HostHooks hooks)
    : settings_(std::move(settings)), hooks_(hooks), conventional_(CONVENTIONAL_BYTES, 0) {
    if (settings_.xms_present) extended_.assign(size_t(settings_.xms_kb) * 1024, 0);
    const double speed = settings_.cpu_speed > 0.0 ? settings_.cpu_speed : 1.0;
    cpu_hz_ = std::max<uint64_t>(1, uint64_t(double(costs_.cpu_hz) * speed));
    cpu_hz_reciprocal_ = 1.0 / double(cpu_hz_);
    next_host_tick_ = HOST_TICK_PIT_CLOCKS;

    pic_ = std::make_unique<Pic>(*this);
    pit_ = std::make_unique<Pit>(*this);
    cpu_ = std::make_unique<Cpu>(*this, settings_.cpu, settings_.protected_mode);
    bios_ = std::make_unique<Bios>(*this);
    vga_ = std::make_unique<Vga>(*this);
    dos_ = std::make_unique<Dos>(*this);
    xms_ = std::make_unique<Xms>(*this);
    if (settings_.gus_present) gf1_ = std::make_unique<Gf1>(*this, settings_.gus_base);

    port_map_ = {
        {0x20, 0x21, PortDevice::pic, &CostTable::pic_pit_port_ns, false},
        {0xA0, 0xA1, PortDevice::pic, &CostTable::pic_pit_port_ns, false},
        {0x40, 0x43, PortDevice::pit, &CostTable::pic_pit_port_ns, false},
        {0x3B0, 0x3DF, PortDevice::vga, &CostTable::vga_port_ns, false},
    };
    if (gf1_) {
        for (const uint16_t block : {uint16_t(0), Gf1::UPPER_PORT_BLOCK}) {
            const auto first = uint16_t(gf1_->base() + block);
            port_map_.push_back({first, uint16_t(first + Gf1::PORT_BLOCK_BYTES - 1), PortDevice::gf1,
                                 &CostTable::isa_port_ns, true});
        }
    }
    for (std::size_t row = 0; row < port_map_.size(); ++row)
        for (uint32_t port = port_map_[row].first; port <= port_map_[row].last && port < port_rows_.size(); ++port)
            port_rows_[port] = uint8_t(row + 1);
    reschedule();
}

Machine::~Machine() = default;

// ---- memory -----------------------------------------------------------------

uint32_t Machine::bus_address(uint32_t linear) {
    if (linear > REAL_MODE_LAST && !cpu_->flat_data_segments()) fault_past_segment_limit(linear);
    return a20_open_ ? linear : linear & ~A20_BIT;
}

void Machine::fault_past_segment_limit(uint32_t linear) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "general protection fault: linear address %08Xh past the 64 KB segment limit (flat real mode "
                  "not entered)",
                  linear);
    throw ProcessorFault{text};
}

uint8_t Machine::read8(uint32_t linear) {
    linear = bus_address(linear);
    if (linear < CONVENTIONAL_BYTES) {
        if (linear >= VIDEO_FIRST && linear <= VIDEO_LAST) return vga_->mem_read(linear);
        return conventional_[linear];
    }
    const uint32_t x = linear - EXTENDED_BASE;
    return x < extended_.size() ? extended_[x] : 0xFF;
}

void Machine::write8(uint32_t linear, uint8_t value) {
    linear = bus_address(linear);
    if (linear < CONVENTIONAL_BYTES) {
        if (linear >= VIDEO_FIRST && linear <= VIDEO_LAST) {
            vga_->mem_write(linear, value);
            return;
        }
        conventional_[linear] = value;
        return;
    }
    const uint32_t x = linear - EXTENDED_BASE;
    if (x < extended_.size()) extended_[x] = value;
}

uint16_t Machine::read16(uint32_t linear) {
    return uint16_t(read8(linear) | (read8(linear + 1) << 8));
}

void Machine::write16(uint32_t linear, uint16_t value) {
    write8(linear, uint8_t(value));
    write8(linear + 1, uint8_t(value >> 8));
}

uint32_t Machine::read32(uint32_t linear) {
    return uint32_t(read16(linear)) | (uint32_t(read16(linear + 2)) << 16);
}

void Machine::write32(uint32_t linear, uint32_t value) {
    write16(linear, uint16_t(value));
    write16(linear + 2, uint16_t(value >> 16));
}

std::span<uint8_t, 65536> Machine::buffer(uint16_t paragraph) {
    uint32_t linear = paragraph_linear(paragraph);
    // Only the load image's own buffers are asked for; anything else is a
    // fault of the caller, answered with the last buffer rather than memory
    // outside the array.
    if (linear + 65536 > VIDEO_FIRST) linear = paragraph_linear(PROGRAM_END_PARAGRAPH - 0x1000);
    return std::span<uint8_t, 65536>(conventional_.data() + linear, 65536);
}

std::span<uint8_t> Machine::ram(uint32_t linear, uint32_t bytes) {
    if (bytes == 0) return {};
    const uint32_t last = uint32_t(std::min<uint64_t>(uint64_t(linear) + bytes - 1, UINT32_MAX));
    if (last > REAL_MODE_LAST && !cpu_->flat_data_segments()) fault_past_segment_limit(last);
    if (!a20_open_ && ((linear ^ last) & ~(A20_BIT - 1)) != 0 && ((linear | last) & A20_BIT) != 0)
        return {};  // the run crosses a megabyte the closed gate folds: byte by byte
    linear = a20_open_ ? linear : linear & ~A20_BIT;
    const uint64_t end = uint64_t(linear) + bytes;
    if (end <= VIDEO_FIRST || (linear > VIDEO_LAST && end <= CONVENTIONAL_BYTES))
        return {conventional_.data() + linear, bytes};
    if (linear >= EXTENDED_BASE && end - EXTENDED_BASE <= extended_.size())
        return {extended_.data() + (linear - EXTENDED_BASE), bytes};
    return {};
}

void Machine::flat_copy(uint32_t dst, uint32_t src, uint32_t bytes) {
    if (!cpu_->flat_data_segments()) fault_past_segment_limit(std::max(dst, src) + bytes - 1);
    auto to = ram(dst, bytes);
    auto from = ram(src, bytes);
    const bool video = to.empty() || from.empty();
    if (!video) {
        if (dst <= src || dst >= src + bytes) {
            std::memmove(to.data(), from.data(), bytes);
        } else {
            // Upward move into an overlap: rep movsd repeats the first bytes.
            for (uint32_t i = 0; i < bytes; ++i) to[i] = from[i];
        }
    } else if (!from.empty() && within_video(dst, bytes)) {
        vga_->write_block(dst, from.data(), bytes);
    } else if (!to.empty() && within_video(src, bytes)) {
        vga_->read_block(src, to.data(), bytes);
    } else {
        for (uint32_t i = 0; i < bytes; ++i) write8(dst + i, read8(src + i));
    }
    const bool to_video = dst < CONVENTIONAL_BYTES && dst + bytes > VIDEO_FIRST && dst <= VIDEO_LAST;
    const bool from_video = src < CONVENTIONAL_BYTES && src + bytes > VIDEO_FIRST && src <= VIDEO_LAST;
    BusWork work = BusWork::ram_move;
    if (to_video) work = BusWork::video_write;
    if (from_video) work = BusWork::video_read;
    charge_bus(work, Access::dword32, accesses_of(bytes, Access::dword32));
}

void Machine::write_block(uint32_t linear, std::span<const uint8_t> bytes, Access width) {
    const uint64_t accesses = accesses_of(bytes.size(), width);
    auto to = ram(linear, uint32_t(bytes.size()));
    if (!to.empty()) {
        std::memcpy(to.data(), bytes.data(), bytes.size());
        charge_bus(BusWork::ram_move, width, accesses);
        return;
    }
    if (within_video(linear, uint32_t(bytes.size())))
        vga_->write_block(linear, bytes.data(), uint32_t(bytes.size()));
    else
        for (size_t i = 0; i < bytes.size(); ++i) write8(linear + uint32_t(i), bytes[i]);
    charge_bus(BusWork::video_write, width, accesses);
}

void Machine::read_block(uint32_t linear, std::span<uint8_t> bytes, Access width) {
    const uint64_t accesses = accesses_of(bytes.size(), width);
    auto from = ram(linear, uint32_t(bytes.size()));
    if (!from.empty()) {
        std::memcpy(bytes.data(), from.data(), bytes.size());
        charge_bus(BusWork::ram_move, width, accesses);
        return;
    }
    if (within_video(linear, uint32_t(bytes.size())))
        vga_->read_block(linear, bytes.data(), uint32_t(bytes.size()));
    else
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = read8(linear + uint32_t(i));
    charge_bus(BusWork::video_read, width, accesses);
}

// ---- ports --------------------------------------------------------------------

const Machine::PortRange& Machine::port_range(uint16_t port) const {
    if (port < port_rows_.size()) {
        const uint8_t row = port_rows_[port];
        return row ? port_map_[row - 1u] : UNOWNED_PORT;
    }
    for (const PortRange& r : port_map_)
        if (port >= r.first && port <= r.last) return r;
    return UNOWNED_PORT;
}

uint8_t Machine::in8(uint16_t port) {
    const PortRange& r = port_range(port);
    uint8_t value = 0xFF;
    switch (r.device) {
    case PortDevice::pic: value = pic_->port_in(port); break;
    case PortDevice::pit: value = pit_->port_in(port); break;
    case PortDevice::vga: value = vga_->port_in(port); break;
    case PortDevice::gf1: value = gf1_->port_in(port); break;
    case PortDevice::none: break;
    }
    if (port_observer_) port_observer_(PortAccess{port, value, 8, false});
    bus_spend_ns(costs_.*r.access_ns);
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    if (port_observer_) port_observer_(PortAccess{port, value, 8, true});
    dispatch_out8(port, value);
}

void Machine::device_out8(const PortRange& r, uint16_t port, uint8_t value) {
    switch (r.device) {
    case PortDevice::pic: pic_->port_out(port, value); break;
    case PortDevice::pit: pit_->port_out(port, value); break;
    case PortDevice::vga: vga_->port_out(port, value); break;
    case PortDevice::gf1: gf1_->port_out(port, value); break;
    case PortDevice::none: break;
    }
}

void Machine::dispatch_out8(uint16_t port, uint8_t value) {
    const PortRange& r = port_range(port);
    device_out8(r, port, value);
    bus_spend_ns(costs_.*r.access_ns);
}

void Machine::read_port_discarding(uint16_t port, uint64_t count) {
    // Reading a port that no device owns changes nothing but the time.
    if (port_range(port).device == PortDevice::none) {
        const uint64_t quiet = port_accesses_before(port, UINT64_MAX, count);
        charge_port_accesses(port, quiet);
        count -= quiet;
    }
    for (; count > 0; --count) in8(port);
}

void Machine::outsb(uint16_t port, std::span<const uint8_t> bytes) {
    if (port_observer_) {
        for (const uint8_t b : bytes) out8(port, b);
        return;
    }
    const PortRange& r = port_range(port);
    const uint64_t ns = costs_.*r.access_ns;
    const bool runs = r.device == PortDevice::vga && Vga::port_writes_timeless(port);
    for (std::size_t i = 0; i < bytes.size();) {
        // Writes that do the same whenever they are made, ending before
        // anything falls due, go to the card in one go.
        const uint64_t run = runs ? port_accesses_before(port, UINT64_MAX, bytes.size() - i) : 0;
        if (run > 0) {
            vga_->port_out_run(port, bytes.data() + i, std::size_t(run));
            charge_port_accesses(port, run);
            i += run;
            continue;
        }
        device_out8(r, port, bytes[i++]);
        bus_spend_ns(ns);
    }
}

uint16_t Machine::in16(uint16_t port) {
    const uint8_t low = in8(port);
    return uint16_t(low | (in8(uint16_t(port + 1)) << 8));
}

void Machine::out16(uint16_t port, uint16_t value) {
    if (port_observer_) port_observer_(PortAccess{port, value, 16, true});
    const PortRange& r = port_range(port);
    if (!r.word_at_once) {
        dispatch_out8(port, uint8_t(value));
        dispatch_out8(uint16_t(port + 1), uint8_t(value >> 8));
        return;
    }
    if (r.device == PortDevice::gf1) gf1_->port_out16(port, value);
    bus_spend_ns(costs_.*r.access_ns);
}

// ---- interrupts and native routines ---------------------------------------------

FarPtr Machine::register_native(std::string name, NativeRoutine routine) {
    const uint32_t index = uint32_t(natives_.size());
    // The stubs are a fixed area of the BIOS segment; a vector handed out past
    // it would point into other code, so running out is the program's fault.
    if (index >= STUB_CAPACITY)
        throw std::length_error("no room for native routine '" + name + "': all " + std::to_string(STUB_CAPACITY) +
                                " slots of the BIOS segment are taken");
    natives_.emplace_back(std::move(name), std::move(routine));
    const uint32_t linear = STUB_FIRST_LINEAR + index * STUB_SPACING;
    conventional_[linear] = 0xCF;  // IRET
    return FarPtr{uint16_t(linear - uint32_t(BIOS_STUB_SEGMENT) * 16), BIOS_STUB_SEGMENT};
}

FarPtr Machine::read_vector(uint8_t vector) {
    return FarPtr{read16(uint32_t(vector) * 4), read16(uint32_t(vector) * 4 + 2)};
}

void Machine::write_vector(uint8_t vector, FarPtr target) {
    write16(uint32_t(vector) * 4, target.offset);
    write16(uint32_t(vector) * 4 + 2, target.segment);
}

const Machine::NativeRoutine* Machine::native_at(FarPtr target) const {
    const uint32_t linear = target.linear();
    if (linear < STUB_FIRST_LINEAR) return nullptr;
    const uint32_t rel = linear - STUB_FIRST_LINEAR;
    if (rel % STUB_SPACING != 0) return nullptr;
    const uint32_t index = rel / STUB_SPACING;
    if (index >= natives_.size()) return nullptr;
    return &natives_[index].second;
}

void Machine::call_native(FarPtr target, Regs& regs) {
    // A vector or pointer that names no routine behaves as an IRET/RETF would
    // if one were there: nothing happens.
    if (const NativeRoutine* routine = native_at(target)) (*routine)(*this, regs);
}

void Machine::int86(uint8_t vector, Regs& regs) {
    cpu_spend(costs_.bios_call_cycles);
    call_native(read_vector(vector), regs);
}

void Machine::far_call(FarPtr target, Regs& regs) {
    cpu_spend(costs_.far_call_cycles);
    call_native(target, regs);
}

void Machine::sti() {
    interrupt_flag_ = true;
    // A request raised while the flag was clear is taken now; with none
    // pending there is nothing to deliver.
    if (pic_->pending_line() >= 0) irq_check_ = true;
    safe_point();
}

void Machine::deliver_interrupts() {
    // Runs inside run_due_events (servicing_ set), so the handler's own safe
    // points only charge time; events that fall due meanwhile are taken by the
    // caller's loop afterwards.
    while (interrupt_flag_) {
        const int line = pic_->pending_line();
        if (line < 0) return;
        const uint8_t vector = pic_->acknowledge(line);
        const uint64_t resume = now_;
        now_ = std::min(now_, irq_due_);
        const uint64_t start = now_;
        interrupt_flag_ = false;
        cpu_spend(costs_.interrupt_entry_cycles);
        Regs regs{};
        call_native(read_vector(vector), regs);
        interrupt_flag_ = true;
        now_ = resume + (now_ - start);
    }
}

// ---- time ---------------------------------------------------------------------

void Machine::cpu_spend_long(uint64_t cycles) {
    // The whole clocks and the part of one that `cycles` is worth, kept for
    // the next charge of as many (the player's work per channel comes in
    // runs), then the remainder carried: the same as dividing the sum.
    if (cycles != long_split_cycles_) {
        // The quotient through the double reciprocal (a 64-bit division by a
        // variable costs the host several times as much). Below 2^52 the
        // product is off by less than total x 2^-52 < 1 / cpu_hz_, so its
        // whole part is the quotient, or one below it where total is an
        // exact multiple and the product falls just short: the remainder
        // shows that.
        const uint64_t total = cycles * PIT_INPUT_HZ;
        uint64_t clocks;
        uint64_t remainder;
        if (total < (uint64_t(1) << 52)) {
            clocks = uint64_t(double(total) * cpu_hz_reciprocal_);
            remainder = total - clocks * cpu_hz_;
            if (remainder >= cpu_hz_) {
                ++clocks;
                remainder -= cpu_hz_;
            }
        } else {
            clocks = total / cpu_hz_;
            remainder = total % cpu_hz_;
        }
        long_split_cycles_ = cycles;
        long_split_clocks_ = clocks;
        long_split_remainder_ = remainder;
    }
    uint64_t clocks = long_split_clocks_;
    uint64_t remainder = cycle_remainder_ + long_split_remainder_;
    if (remainder >= cpu_hz_) {
        remainder -= cpu_hz_;
        ++clocks;
    }
    cycle_remainder_ = remainder;
    charge_pit_clocks(clocks);
}

void Machine::charge_bus(BusWork work, Access width, uint64_t count) {
    const uint64_t ns = count * costs_.bus(work).ns(width);
    spent_.bus_ns_by_work[size_t(work)] += ns;
    bus_spend_ns(ns);
}

void Machine::split_bus_charge(uint64_t ns) {
    // Most calls in a row charge the same access (a run of port accesses to
    // one device), so its split is kept.
    const uint64_t units = ns * PIT_INPUT_HZ;
    split_ns_ = ns;
    split_clocks_ = units / NS_PER_SECOND;
    split_remainder_ = units % NS_PER_SECOND;
}

uint64_t Machine::repeats_before(uint64_t units, uint64_t remainder, uint64_t denominator, uint64_t until,
                                 uint64_t max) const {
    // Inside an interrupt handler nothing falls due (its charges only add
    // time); outside, a pending interrupt is taken at the next safe point.
    if (!servicing_ && (irq_check_ || pic_->pending_line() >= 0)) return 0;
    const uint64_t limit = servicing_ ? until : std::min(until, next_event_);
    if (limit <= now_ || max == 0) return 0;
    if (units == 0) return max;
    // k repeats move the clock by floor((k units + remainder) / denominator),
    // which must stay below limit - now: k units + remainder < that x
    // denominator. The distance is capped so that the product cannot
    // overflow; a longer stretch is taken in several goes.
    const uint64_t distance = std::min<uint64_t>(limit - now_, uint64_t(1) << 24);
    return std::min(max, (distance * denominator - remainder - 1) / units);
}

uint64_t Machine::cpu_repeats_before(uint64_t cycles, uint64_t until, uint64_t max) const {
    return repeats_before(cycles * PIT_INPUT_HZ, cycle_remainder_, cpu_hz_, until, max);
}

void Machine::cpu_spend_repeated(uint64_t cycles, uint64_t count) {
    if (count == 0) return;
    spent_.cpu_cycles += cycles * count;
    const uint64_t total = cycles * PIT_INPUT_HZ * count + cycle_remainder_;
    cycle_remainder_ = total % cpu_hz_;
    charge_pit_clocks(total / cpu_hz_);
}

uint64_t Machine::port_accesses_before(uint16_t port, uint64_t until, uint64_t max) const {
    if (port_observer_) return 0;
    const uint64_t ns = costs_.*port_range(port).access_ns;
    return repeats_before(ns * PIT_INPUT_HZ, ns_remainder_, NS_PER_SECOND, until, max);
}

void Machine::charge_port_accesses(uint16_t port, uint64_t count) {
    if (count == 0) return;
    const uint64_t ns = costs_.*port_range(port).access_ns;
    spent_.bus_ns += ns * count;
    const uint64_t total = ns * PIT_INPUT_HZ * count + ns_remainder_;
    ns_remainder_ = total % NS_PER_SECOND;
    charge_pit_clocks(total / NS_PER_SECOND);
}

void Machine::safe_point() { charge_pit_clocks(0); }

void Machine::reschedule() {
    uint64_t next = std::min(pit_ ? pit_->next_event_time() : UINT64_MAX, next_host_tick_);
    if (vga_) next = std::min(next, vga_->next_event_time());
    next_event_ = next;
}

void Machine::run_due_events() {
    FlagGuard guard(servicing_);
    for (;;) {
        if (irq_check_) {
            irq_check_ = false;
            irq_due_ = now_;
            deliver_interrupts();
        }
        const uint64_t t_pit = pit_->next_event_time();
        const uint64_t t_vga = vga_->next_event_time();
        const uint64_t t = std::min({t_pit, t_vga, next_host_tick_});
        if (t > now_) break;
        if (t == t_pit) {
            pit_->on_event(t);
            irq_check_ = false;
            irq_due_ = t;
            deliver_interrupts();
        } else if (t == t_vga) {
            vga_->on_event(t);
        } else {
            host_tick(t);
        }
    }
    reschedule();
}

void Machine::host_tick(uint64_t t) {
    next_host_tick_ = t + HOST_TICK_PIT_CLOCKS;
    if (gf1_) {
        gf1_->render_until(t);
        gf1_->drain(hooks_.speaker);
    }
    if (hooks_.pacer && !hooks_.pacer->pace(t)) power_off();
}

// ---- ending -------------------------------------------------------------------

void Machine::end_program(uint8_t code) { throw ProgramEnded{code}; }

void Machine::power_off() { throw PoweredOff{}; }

}  // namespace sg::pc
