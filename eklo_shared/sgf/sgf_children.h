#pragma once
// The child list of an SGF node: a vector of owning pointers that keeps its first child inline.
// Most nodes of a game record have exactly one child (the next move), so an inline slot saves a
// heap block per node; the interface is the part of std::vector that trees use.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

namespace eklo::shared {

class SGFNode;

class SgfChildren {
public:
    using value_type = std::unique_ptr<SGFNode>;
    using iterator = value_type *;
    using const_iterator = const value_type *;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;
    using size_type = std::size_t;

    SgfChildren() noexcept : one_() {}
    ~SgfChildren();
    SgfChildren(const SgfChildren &) = delete;
    SgfChildren &operator=(const SgfChildren &) = delete;
    SgfChildren(SgfChildren &&other) noexcept;
    SgfChildren &operator=(SgfChildren &&other) noexcept;
    // Takes the pointers of a vector, in order.
    SgfChildren &operator=(std::vector<value_type> &&items);

    size_type size() const { return size_; }
    bool empty() const { return size_ == 0; }

    iterator begin() { return data(); }
    iterator end() { return data() + size_; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    value_type &operator[](size_type i) { return data()[i]; }
    const value_type &operator[](size_type i) const { return data()[i]; }
    value_type &front() { return data()[0]; }
    const value_type &front() const { return data()[0]; }
    value_type &back() { return data()[size_ - 1]; }
    const value_type &back() const { return data()[size_ - 1]; }

    void push_back(value_type child);
    iterator insert(const_iterator position, value_type child);
    iterator erase(const_iterator position);
    void clear();
    void reserve(size_type capacity);

private:
    bool on_heap() const { return capacity_ > 1; }
    value_type *data() { return on_heap() ? many_ : &one_; }
    const value_type *data() const { return on_heap() ? many_ : &one_; }
    void release_storage() noexcept;

    union {
        value_type one_;   // capacity 1: the single slot
        value_type *many_; // capacity above 1: a heap array of `capacity_` slots
    };
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 1;
};

} // namespace eklo::shared
