#pragma once
// What tests reach of the problem book dialog beyond its public face: the draft record it reads
// from its controls and its close.
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"

namespace eklo::problems::problem_book {

class ProblemBookDialogTestPeer {
public:
    explicit ProblemBookDialogTestPeer(ProblemBookDialog &dialog) : d_(dialog) {}

    DraftSettings draft_settings() const { return d_._draft_settings(); }
    void close() { d_._close(); }

private:
    ProblemBookDialog &d_;
};

} // namespace eklo::problems::problem_book
