#include "eklo_problems/ingest/move_sequence_table.h"

#include <bit>

namespace eklo::problems {

namespace {

// Large tables are given back after a walk that used a small part of them.
constexpr size_t KEPT_SLOTS = size_t(1) << 20;

} // namespace

void MoveSequenceTable::start() {
    if (slots_.size() > KEPT_SLOTS && used_ * 8 < slots_.size()) slots_ = {};
    used_ = 0;
    if (++walk_ == 0) { // wrapped: every slot is stale for the walks to come
        for (Slot &s : slots_) s.walk = 0;
        walk_ = 1;
    }
}

MoveSequenceTable::Slot &MoveSequenceTable::slot_of(quint64 key) {
    const size_t mask = slots_.size() - 1;
    const int shift = 64 - std::countr_zero(slots_.size());
    size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> shift) & mask;
    while (slots_[i].walk == walk_ && slots_[i].key != key) i = (i + 1) & mask;
    return slots_[i];
}

void MoveSequenceTable::grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
    for (const Slot &s : old)
        if (s.walk == walk_) slot_of(s.key) = s;
}

int &MoveSequenceTable::operator[](quint64 key) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    Slot &s = slot_of(key);
    if (s.walk != walk_) {
        s = {key, 0, walk_};
        ++used_;
    }
    return s.value;
}

} // namespace eklo::problems
