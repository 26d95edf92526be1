/*
 * Moves a node's owned children between two kinds of storage, the inline slot and a heap array,
 * with `capacity_` alone telling which union member is live. Growing, inserting and moving a whole
 * list all keep storage and `capacity_` in step. Slots from `size_` up hold null pointers.
 */
#include "eklo_shared/sgf/sgf_children.h"

#include "eklo_shared/sgf/sgf_node.h"

#include <utility>

namespace eklo::shared {

static_assert(sizeof(SgfChildren) == 16, "one pointer and two 32-bit counts");

SgfChildren::~SgfChildren() { release_storage(); }

// Leaves the union without a live member, so callers other than the destructor must put new
// storage in place.
void SgfChildren::release_storage() noexcept {
    if (on_heap()) {
        delete[] many_;
    } else {
        one_.~value_type();
    }
}

SgfChildren::SgfChildren(SgfChildren &&other) noexcept : one_() { *this = std::move(other); }

SgfChildren &SgfChildren::operator=(SgfChildren &&other) noexcept {
    if (this == &other) return *this;
    release_storage();
    if (other.on_heap()) {
        many_ = other.many_;
    } else {
        new (&one_) value_type(std::move(other.one_));
        other.one_.~value_type();
    }
    size_ = other.size_;
    capacity_ = other.capacity_;
    new (&other.one_) value_type();
    other.size_ = 0;
    other.capacity_ = 1;
    return *this;
}

SgfChildren &SgfChildren::operator=(std::vector<value_type> &&items) {
    clear();
    reserve(items.size());
    for (value_type &item : items) push_back(std::move(item));
    items.clear();
    return *this;
}

void SgfChildren::reserve(size_type capacity) {
    if (capacity <= capacity_) return;
    auto *grown = new value_type[capacity];
    value_type *old = data();
    // The pointers move out before the old storage goes; `capacity_` changes last because `data()`
    // and `release_storage` both read it.
    for (std::uint32_t k = 0; k < size_; ++k) grown[k] = std::move(old[k]);
    release_storage();
    many_ = grown;
    capacity_ = static_cast<std::uint32_t>(capacity);
}

void SgfChildren::push_back(value_type child) {
    if (size_ == capacity_) reserve(static_cast<size_type>(capacity_) * 2);
    data()[size_++] = std::move(child);
}

SgfChildren::iterator SgfChildren::insert(const_iterator position, value_type child) {
    // Kept as an index because `push_back` may reallocate and leave `position` dangling.
    const size_type at = static_cast<size_type>(position - data());
    push_back(std::move(child));
    value_type *items = data();
    // Swaps carry the new child down: x at index 1 of a b c goes a b c x, a b x c, a x b c.
    for (size_type k = size_ - 1; k > at; --k) std::swap(items[k], items[k - 1]);
    return items + at;
}

SgfChildren::iterator SgfChildren::erase(const_iterator position) {
    const size_type at = static_cast<size_type>(position - data());
    value_type *items = data();
    for (size_type k = at; k + 1 < size_; ++k) items[k] = std::move(items[k + 1]);
    // For the last child the loop above does nothing, and this reset frees it.
    items[--size_].reset();
    return items + at;
}

void SgfChildren::clear() {
    value_type *items = data();
    for (std::uint32_t k = 0; k < size_; ++k) items[k].reset();
    size_ = 0;
}

} // namespace eklo::shared
