#pragma once
// The properties of one SGF node: identifiers in the order first met, each with its text values
// in file order (escapes removed). Nodes hold a handful of properties and lookups scan them; a list
// that grows past a few dozen keeps a hash index beside it, so a node with 10^5 distinct
// identifiers still reads and looks up in near constant time per identifier.
//
// The list is implicitly shared (copy on write): a copy costs a reference count, and the reader
// lets the many nodes that hold exactly one short move share one list. Reading through a const
// object never copies; any non-const access makes the object's own copy first.
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace eklo::shared {

struct SgfProperty {
    QString name;
    QStringList values;

    bool operator==(const SgfProperty &) const = default;
};

class SgfProperties {
    struct Data;
    struct Loops;

public:
    using const_iterator = std::vector<SgfProperty>::const_iterator;
    // A mutable iterator may rename properties, so while one lives a name the index misses is
    // looked for in the list too; when the last one is gone (the loop has ended) the index is
    // rebuilt and misses are hash look-ups again. An iterator may outlive its list (one of a
    // temporary): its end then touches nothing of the list.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = SgfProperty;
        using difference_type = std::ptrdiff_t;
        using pointer = SgfProperty *;
        using reference = SgfProperty &;

        iterator() = default;
        iterator(const iterator &other) : it_(other.it_), loops_(other.loops_) { open(); }
        iterator &operator=(const iterator &other);
        ~iterator() { close(); }

        reference operator*() const { return *it_; }
        pointer operator->() const { return &*it_; }
        iterator &operator++() {
            ++it_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++it_;
            return before;
        }
        bool operator==(const iterator &other) const { return it_ == other.it_; }

    private:
        friend class SgfProperties;
        iterator(std::vector<SgfProperty>::iterator it, std::shared_ptr<Loops> loops)
            : it_(it), loops_(std::move(loops)) {
            open();
        }
        void open();
        void close();

        std::vector<SgfProperty>::iterator it_{};
        std::shared_ptr<Loops> loops_;
    };

    SgfProperties() = default;
    SgfProperties(std::initializer_list<SgfProperty> properties);

    bool contains(QStringView name) const { return find(name) != nullptr; }
    // The values, or nullptr without the property.
    const QStringList *find(QStringView name) const;
    QStringList *find(QStringView name);
    // The values, or an empty list without the property.
    QStringList value(QStringView name) const;
    // The first value, or a null QString without one.
    QString first(QStringView name) const;

    // Adds values after those the identifier already has (a repeated identifier merges in order).
    void append(const QString &name, const QStringList &values);
    void append(const QString &name, QStringList &&values);
    void append(const QString &name, const QString &value);
    // Replaces the values in place, or adds the property at the end.
    void set(const QString &name, const QStringList &values);
    bool remove(QStringView name);
    void clear() { d_.reset(); }

    QStringList names() const;
    qsizetype size() const { return static_cast<qsizetype>(entries().size()); }
    bool empty() const { return entries().empty(); }
    void reserve(qsizetype n) { mutable_entries().reserve(static_cast<size_t>(n)); }

    const_iterator begin() const { return entries().begin(); }
    const_iterator end() const { return entries().end(); }
    iterator begin();
    iterator end();

    bool operator==(const SgfProperties &other) const { return entries() == other.entries(); }

private:
    // The live mutable iterators of one list's data; they share it, so that one which outlives
    // the data (`data` is then null) ends without touching it.
    struct Loops {
        int live_iterators = 0;
        Data *data = nullptr;
    };
    struct Data : QSharedData {
        Data() = default;
        // A copy (made when a shared list detaches) has no iterator of its own, so its index is
        // closed: rebuilt when names may have changed through the original's iterators.
        Data(const Data &other);
        Data &operator=(const Data &) = delete;
        ~Data();
        int live_iterators() const { return loops ? loops->live_iterators : 0; }

        std::vector<SgfProperty> entries;
        // Open addressing over entry indexes (-1 empty); empty while the list is short.
        std::vector<qint32> index_slots;
        // A mutable iterator was handed out since the index was built: names may have changed
        // through it, so a name the index misses is looked for in the list (names that did not
        // change are still found in constant time). The next change through the list's own
        // functions, or the end of the last live mutable iterator, rebuilds the index.
        bool names_open = false;
        // Made by the first mutable iterator.
        std::shared_ptr<Loops> loops;
    };
    static std::shared_ptr<Loops> loops_of(Data &data);
    const std::vector<SgfProperty> &entries() const;
    std::vector<SgfProperty> &mutable_entries();
    qsizetype index_of(QStringView name) const;
    void push_entry(SgfProperty entry);
    static void rebuild_index(Data &data);
    friend struct SgfPropertiesTestPeer;

    QSharedDataPointer<Data> d_;
};

} // namespace eklo::shared
