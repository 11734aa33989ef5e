#include "pc/xms.h"

#include <algorithm>

#include "pc/machine.h"

namespace sg::pc {

namespace {

void fail(Regs& r, uint8_t error) {
    r.set_ax(0);
    r.set_bl(error);
}

void succeed(Regs& r) {
    r.set_ax(1);
    r.set_bl(0);
}

}  // namespace

Xms::Xms(Machine& machine) : machine_(machine) {
    if (!machine.settings().xms_present) return;
    previous_int2f_ = machine.read_vector(0x2F);
    machine.write_vector(0x2F, machine.register_native("xms:int2f", [this](Machine& m, Regs& r) {
        multiplex(m, r);
    }));
    entry_ = machine.register_native("xms:entry", [this](Machine& m, Regs& r) { dispatch(m, r); });
}

void Xms::multiplex(Machine& m, Regs& r) {
    switch (r.ax()) {
    case XMS_INSTALLATION_CHECK:
        r.set_al(XMS_INSTALLED);
        return;
    case XMS_GET_ENTRY:
        r.es = entry_.segment;
        r.set_bx(entry_.offset);
        return;
    default:
        // Not ours: the multiplex chain goes on to whoever had the vector.
        if (const Machine::NativeRoutine* previous = m.native_at(previous_int2f_)) (*previous)(m, r);
        return;
    }
}

Xms::Block* Xms::block_for(uint16_t handle) {
    if (handle == 0 || handle > blocks_.size()) return nullptr;
    Block& b = blocks_[handle - 1];
    return b.in_use ? &b : nullptr;
}

void Xms::dispatch(Machine& m, Regs& r) {
    calls_.push_back(r.ah());
    switch (r.ah()) {
    case XMS_GLOBAL_ENABLE_A20:
        a20_enabled_ = true;
        m.set_a20(true);
        succeed(r);
        return;
    case XMS_GLOBAL_DISABLE_A20:
        a20_enabled_ = false;
        m.set_a20(false);
        succeed(r);
        return;
    case XMS_ALLOCATE:
        allocate(r);
        return;
    case XMS_FREE: {
        Block* b = block_for(r.dx());
        if (!b) return fail(r, XMS_ERROR_INVALID_HANDLE);
        if (b->lock_count) return fail(r, XMS_ERROR_LOCKED);
        *b = Block{};
        succeed(r);
        return;
    }
    case XMS_LOCK: {
        Block* b = block_for(r.dx());
        if (!b) return fail(r, XMS_ERROR_INVALID_HANDLE);
        if (b->lock_count == 0xFF) return fail(r, XMS_ERROR_LOCK_OVERFLOW);
        ++b->lock_count;
        r.set_ax(1);
        r.set_dx(uint16_t(b->linear >> 16));
        r.set_bx(uint16_t(b->linear));
        return;
    }
    case XMS_UNLOCK: {
        Block* b = block_for(r.dx());
        if (!b) return fail(r, XMS_ERROR_INVALID_HANDLE);
        if (b->lock_count == 0) return fail(r, XMS_ERROR_NOT_LOCKED);
        --b->lock_count;
        succeed(r);
        return;
    }
    default:
        fail(r, XMS_ERROR_NOT_IMPLEMENTED);
        return;
    }
}

// First fit over the gaps between the blocks in use.
void Xms::allocate(Regs& r) {
    const uint32_t bytes = uint32_t(r.dx()) * 1024;
    std::vector<const Block*> used;
    for (const Block& b : blocks_)
        if (b.in_use) used.push_back(&b);
    std::sort(used.begin(), used.end(), [](const Block* a, const Block* b) { return a->linear < b->linear; });
    uint32_t at = EXTENDED_BASE;
    bool found = false;
    for (const Block* b : used) {
        if (b->linear - at >= bytes) {
            found = true;
            break;
        }
        at = b->linear + b->bytes;
    }
    const uint32_t end = EXTENDED_BASE + machine_.extended_bytes();
    if (!found) found = end - at >= bytes;
    r.set_dx(0);
    if (!found) return fail(r, XMS_ERROR_OUT_OF_MEMORY);

    auto slot = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !b.in_use; });
    if (slot == blocks_.end()) {
        if (blocks_.size() == XMS_HANDLES) return fail(r, XMS_ERROR_OUT_OF_HANDLES);
        slot = blocks_.insert(blocks_.end(), Block{});
    }
    *slot = Block{at, bytes, 0, true};
    r.set_ax(1);
    r.set_dx(uint16_t(slot - blocks_.begin() + 1));
}

}  // namespace sg::pc
