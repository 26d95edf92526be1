#pragma once
// Everything the unified problem database stores for one problem, read-only, in three tabs: the
// record's fields, the canonical SGF and the original SGF of each origin. It shows the record it
// is given and reads nothing itself. Several may be open at once; each closes with its owner.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/ingest/problem_record.h"

class QPlainTextEdit;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::problems {

class ProblemViewDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Shown at once; neither modal nor kept above the owner.
    ProblemViewDialog(QWidget *owner, const ProblemRecord &record);

    toolkit::Notebook *tabs() const { return tabs_; }
    QPlainTextEdit *fields_text() const { return fields_; }
    QPlainTextEdit *canonical_text() const { return canonical_; }
    QPlainTextEdit *original_text() const { return original_; }

private:
    toolkit::Notebook *tabs_ = nullptr;
    QPlainTextEdit *fields_ = nullptr, *canonical_ = nullptr, *original_ = nullptr;
};

} // namespace eklo::problems
