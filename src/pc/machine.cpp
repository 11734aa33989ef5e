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

// The effective CPU clock: the default machine's scaled by the speed setting.
uint64_t effective_cpu_hz(const MachineSettings& settings, const CostTable& costs) {
    const double speed = settings.cpu_speed > 0.0 ? settings.cpu_speed : 1.0;
    return uint64_t(double(costs.cpu_hz) * speed);
}

}  // namespace

Machine::Machine(MachineSettings settings, HostHooks hooks)
    : settings_(std::move(settings)),
      hooks_(hooks),
      conventional_(CONVENTIONAL_BYTES, 0),
      clock_(effective_cpu_hz(settings_, costs_)) {
    if (settings_.xms_present) extended_ = ZeroedBytes(size_t(settings_.xms_kb) * 1024);
    next_host_tick_ = HOST_TICK_PIT_CLOCKS;

    // Each device maps its own ports.
    pic_ = std::make_unique<Pic>(*this);
    pit_ = std::make_unique<Pit>(*this);
    cpu_ = std::make_unique<Cpu>(*this, settings_.cpu, settings_.protected_mode);
    bios_ = std::make_unique<Bios>(*this);
    vga_ = std::make_unique<Vga>(*this);
    dos_ = std::make_unique<Dos>(*this);
    xms_ = std::make_unique<Xms>(*this);
    if (settings_.gus_present) gf1_ = std::make_unique<Gf1>(*this, settings_.gus_base);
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

uint8_t Machine::in8(uint16_t port) {
    const PortRange& r = ports_->at(port);
    const uint8_t value = r.handlers.in(r.handlers.device, port);
    if (port_observer_) port_observer_(PortAccess{port, value, 8, false});
    bus_spend_ns(costs_.*r.access_ns);
    return value;
}

void Machine::out8(uint16_t port, uint8_t value) {
    if (port_observer_) port_observer_(PortAccess{port, value, 8, true});
    dispatch_out8(ports_->at(port), port, value);
}

void Machine::dispatch_out8(const PortRange& r, uint16_t port, uint8_t value) {
    r.handlers.out(r.handlers.device, port, value);
    bus_spend_ns(costs_.*r.access_ns);
}

void Machine::read_port_discarding(uint16_t port, uint64_t count) {
    // Reading a port that no device owns changes nothing but the time.
    if (!ports_->at(port).handlers.device) {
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
    const PortRange& r = ports_->at(port);
    const bool runs = r.handlers.writes_timeless(r.handlers.device, port);
    for (std::size_t i = 0; i < bytes.size();) {
        // Writes that do the same whenever they are made, ending before
        // anything falls due, go to the device in one go.
        const uint64_t run = runs ? port_accesses_before(port, UINT64_MAX, bytes.size() - i) : 0;
        if (run > 0) {
            r.handlers.out_run(r.handlers.device, port, bytes.data() + i, std::size_t(run));
            charge_port_accesses(port, run);
            i += run;
            continue;
        }
        dispatch_out8(r, port, bytes[i++]);
    }
}

uint16_t Machine::in16(uint16_t port) {
    const uint8_t low = in8(port);
    return uint16_t(low | (in8(uint16_t(port + 1)) << 8));
}

void Machine::out16(uint16_t port, uint16_t value) {
    if (port_observer_) port_observer_(PortAccess{port, value, 16, true});
    const PortRange& r = ports_->at(port);
    if (!r.word_at_once) {
        dispatch_out8(r, port, uint8_t(value));
        const auto next = uint16_t(port + 1);
        dispatch_out8(ports_->at(next), next, uint8_t(value >> 8));
        return;
    }
    r.handlers.out16(r.handlers.device, port, value);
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
        const uint64_t resume = now();
        clock_.set_now(std::min(resume, irq_due_));
        const uint64_t start = now();
        interrupt_flag_ = false;
        cpu_spend(costs_.interrupt_entry_cycles);
        Regs regs{};
        call_native(read_vector(vector), regs);
        interrupt_flag_ = true;
        clock_.set_now(resume + (now() - start));
    }
}

// ---- time ---------------------------------------------------------------------

void Machine::charge_bus(BusWork work, Access width, uint64_t count) {
    const uint64_t ns = count * costs_.bus(work).ns(width);
    clock_.spent().bus_ns_by_work[size_t(work)] += ns;
    bus_spend_ns(ns);
}

uint64_t Machine::quiet_until(uint64_t until) const {
    // Inside an interrupt handler nothing falls due (its charges only add
    // time); outside, a pending interrupt is taken at the next safe point.
    if (servicing_) return until;
    if (irq_check_ || pic_->pending_line() >= 0) return 0;
    return std::min(until, next_event_);
}

uint64_t Machine::cpu_repeats_before(uint64_t cycles, uint64_t until, uint64_t max) const {
    return clock_.cpu_repeats_before(cycles, quiet_until(until), max);
}

void Machine::cpu_spend_repeated(uint64_t cycles, uint64_t count) {
    if (count == 0) return;
    clock_.charge_cpu_cycles_repeated(cycles, count);
    run_what_fell_due();
}

uint64_t Machine::port_accesses_before(uint16_t port, uint64_t until, uint64_t max) const {
    if (port_observer_) return 0;
    return clock_.bus_repeats_before(costs_.*ports_->at(port).access_ns, quiet_until(until), max);
}

void Machine::charge_port_accesses(uint16_t port, uint64_t count) {
    if (count == 0) return;
    clock_.charge_bus_ns_repeated(costs_.*ports_->at(port).access_ns, count);
    run_what_fell_due();
}

void Machine::safe_point() { run_what_fell_due(); }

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
            irq_due_ = now();
            deliver_interrupts();
        }
        const uint64_t t_pit = pit_->next_event_time();
        const uint64_t t_vga = vga_->next_event_time();
        const uint64_t t = std::min({t_pit, t_vga, next_host_tick_});
        if (t > now()) break;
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
