#pragma once
// The numbers of move sequences met while a tree is walked, keyed by (the sequence before, the
// move): an open-addressing table whose slots a thread keeps from one walk to the next. An import
// counts the variations of the same large tree after every record merged into it; a table of one
// heap entry per move, built and freed at each count, was a fifth of the import's time.
#include <QtGlobal>

#include <vector>

namespace eklo::problems {

class MoveSequenceTable {
public:
    // Empties the table (in constant time: the slots of earlier walks are stale).
    void start();
    // The key's entry: 0 until it is set.
    int &operator[](quint64 key);

private:
    struct Slot {
        quint64 key = 0;
        int value = 0;
        quint32 walk = 0; // the walk that set the slot; slots of another walk are empty
    };
    void grow();
    Slot &slot_of(quint64 key);

    std::vector<Slot> slots_;
    quint32 walk_ = 0;
    size_t used_ = 0;
};

} // namespace eklo::problems
