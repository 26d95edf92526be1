/*
 * Stores a node's properties as a copy-on-write vector, with a hash table of entry positions
 * beside it once the vector reaches 32 entries. Lookups by name go through index_of, and new
 * identifiers are added by push_entry, which keeps the table in step. Mutable iterators can rename
 * entries without the table noticing, so names_open marks that state and a counter shared by a
 * list's iterators decides when it ends.
 */
#include "eklo_shared/sgf/sgf_properties.h"

namespace eklo::shared {

namespace {
// Lets entries() return a reference for a list that has no data yet, without allocating any.
const std::vector<SgfProperty> NO_ENTRIES;
constexpr size_t INDEX_FROM = 32; // entries; shorter lists scan

size_t slot_of(QStringView name, size_t mask) { return static_cast<size_t>(qHash(name)) & mask; }
} // namespace

SgfProperties::Data::Data(const Data &other)
    : QSharedData(other), entries(other.entries), index_slots(other.index_slots) {
    // Positions are the same in the copy, so the copied table fits unless names may have changed.
    // The copy's loops is null, so this rebuild counts no live iterators and leaves names_open
    // false.
    if (other.names_open) rebuild_index(*this);
}

SgfProperties::Data::~Data() {
    if (loops) loops->data = nullptr;
}

std::shared_ptr<SgfProperties::Loops> SgfProperties::loops_of(Data &data) {
    if (!data.loops) {
        data.loops = std::make_shared<Loops>();
        data.loops->data = &data;
    }
    return data.loops;
}

void SgfProperties::rebuild_index(Data &data) {
    data.index_slots.clear();
    // Stays set while an iterator lives, since it can still rename an entry after this rebuild.
    data.names_open = data.live_iterators() > 0;
    if (data.entries.size() < INDEX_FROM) return;
    // A power of two lets the mask wrap the probe, and twice the entry count keeps slots free, so
    // a probe for a missing name ends at a -1: 32 entries take 64 slots, 33 take 128.
    size_t capacity = 64;
    while (capacity < data.entries.size() * 2) capacity *= 2;
    data.index_slots.assign(capacity, -1);
    const size_t mask = capacity - 1;
    for (size_t k = 0; k < data.entries.size(); ++k) {
        size_t at = slot_of(data.entries[k].name, mask);
        while (data.index_slots[at] >= 0) at = (at + 1) & mask;
        data.index_slots[at] = static_cast<qint32>(k);
    }
}

qsizetype SgfProperties::index_of(QStringView name) const {
    const Data *data = d_.constData();
    if (!data) return -1;
    if (!data->index_slots.empty()) {
        const size_t mask = data->index_slots.size() - 1;
        for (size_t at = slot_of(name, mask);; at = (at + 1) & mask) {
            const qint32 k = data->index_slots[at];
            if (k < 0) break;
            // Compares with the entry's present name, so a slot filled under an old name does not
            // return a renamed entry.
            if (data->entries[static_cast<size_t>(k)].name == name) return k;
        }
        if (!data->names_open) return -1;
    }
    for (size_t k = 0; k < data->entries.size(); ++k) {
        if (data->entries[k].name == name) return static_cast<qsizetype>(k);
    }
    return -1;
}

void SgfProperties::push_entry(SgfProperty entry) {
    mutable_entries().push_back(std::move(entry));
    Data &data = *d_;
    const size_t n = data.entries.size();
    if (n < INDEX_FROM) return;
    // The 32nd entry finds the table empty and builds it, and the 33rd outgrows its 64 slots.
    // Between such steps only the new entry is placed. With names_open set, slots may belong to
    // old names, so the table is built anew instead of extended.
    if (data.index_slots.size() < n * 2 || data.names_open) {
        rebuild_index(data);
        return;
    }
    const size_t mask = data.index_slots.size() - 1;
    size_t at = slot_of(data.entries.back().name, mask);
    while (data.index_slots[at] >= 0) at = (at + 1) & mask;
    data.index_slots[at] = static_cast<qint32>(n - 1);
}

const std::vector<SgfProperty> &SgfProperties::entries() const {
    const Data *data = d_.constData();
    return data ? data->entries : NO_ENTRIES;
}

std::vector<SgfProperty> &SgfProperties::mutable_entries() {
    if (!d_.constData()) d_ = new Data;
    return d_->entries; // detaches a shared list
}

SgfProperties::iterator SgfProperties::begin() {
    if (!d_.constData()) return iterator();
    Data &data = *d_;                            // detaches a shared list
    data.names_open = !data.index_slots.empty(); // the names may change through the iterator
    return iterator(data.entries.begin(), loops_of(data));
}

SgfProperties::iterator SgfProperties::end() {
    if (!d_.constData()) return iterator();
    // Whichever of begin() and end() runs first detaches a shared list; the other then finds it
    // unshared and points into the same vector.
    Data &data = *d_;
    return iterator(data.entries.end(), loops_of(data));
}

SgfProperties::iterator &SgfProperties::iterator::operator=(const iterator &other) {
    if (this == &other) return *this;
    std::shared_ptr<Loops> loops = other.loops_;
    if (loops) ++loops->live_iterators; // before closing: `other` may share our list
    close();
    it_ = other.it_;
    loops_ = std::move(loops);
    return *this;
}

void SgfProperties::iterator::open() {
    if (loops_) ++loops_->live_iterators;
}

void SgfProperties::iterator::close() {
    if (!loops_) return;
    Data *data = loops_->data;
    // The count must drop before the rebuild, which reads it to decide whether names_open can be
    // cleared.
    if (--loops_->live_iterators == 0 && data && data->names_open) rebuild_index(*data);
    loops_.reset();
}

SgfProperties::SgfProperties(std::initializer_list<SgfProperty> properties) {
    // Adding through append merges a name given twice into one entry.
    for (const SgfProperty &p : properties) append(p.name, p.values);
}

const QStringList *SgfProperties::find(QStringView name) const {
    const qsizetype k = index_of(name);
    return k < 0 ? nullptr : &entries()[static_cast<size_t>(k)].values;
}

QStringList *SgfProperties::find(QStringView name) {
    const qsizetype k = index_of(name);
    if (k < 0) return nullptr; // looking does not copy a shared list
    // The position from index_of still holds if this call copies the list, as a copy keeps the
    // entry order; a pointer taken before it would lead into the shared original.
    return &mutable_entries()[static_cast<size_t>(k)].values;
}

QStringList SgfProperties::value(QStringView name) const {
    const QStringList *values = find(name);
    return values ? *values : QStringList();
}

QString SgfProperties::first(QStringView name) const {
    const QStringList *values = find(name);
    return values && !values->isEmpty() ? values->first() : QString();
}

void SgfProperties::append(const QString &name, const QStringList &values) {
    if (QStringList *existing = find(name)) {
        existing->append(values);
        return;
    }
    push_entry({name, values});
}

void SgfProperties::append(const QString &name, QStringList &&values) {
    if (QStringList *existing = find(name)) {
        existing->append(values);
        return;
    }
    push_entry({name, std::move(values)});
}

void SgfProperties::append(const QString &name, const QString &value) {
    if (QStringList *existing = find(name)) {
        existing->append(value);
        return;
    }
    push_entry({name, QStringList{value}});
}

void SgfProperties::set(const QString &name, const QStringList &values) {
    if (QStringList *existing = find(name)) {
        *existing = values;
        // Places entries renamed so far under their new names; the flag itself stays set while an
        // iterator lives.
        if (d_->names_open) rebuild_index(*d_);
        return;
    }
    push_entry({name, values});
}

bool SgfProperties::remove(QStringView name) {
    const qsizetype k = index_of(name);
    if (k < 0) return false;
    std::vector<SgfProperty> &list = mutable_entries();
    list.erase(list.begin() + k);
    // Erasing moves later entries down by one, so their slots would point one too far. Going from
    // 32 entries to 31 drops the table, and lookups scan again.
    rebuild_index(*d_);
    return true;
}

QStringList SgfProperties::names() const {
    QStringList out;
    out.reserve(size());
    for (const SgfProperty &p : entries()) out.append(p.name);
    return out;
}

} // namespace eklo::shared
