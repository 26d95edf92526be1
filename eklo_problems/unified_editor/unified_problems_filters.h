#pragma once
// The "Filters" frame of the unified problems window: four rows of choices and fields whose
// contents become the list's filter values.
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <functional>

namespace eklo::problems {

class UnifiedProblemsFilters : public QGroupBox {
    Q_OBJECT
public:
    explicit UnifiedProblemsFilters(QWidget *parent = nullptr);

    // The type, goal and difficulty choices, read once when the window is built.
    void set_classifiers(const ClassifierOptions &types, const ClassifierOptions &goals,
                         const QStringList &difficulties);
    // Refills a choice with "All" and (label, id) entries, keeping the chosen id when it is still there.
    static void refill_by_id(QComboBox *combo, const QList<std::pair<QString, qint64>> &entries);

    FilterInputs inputs() const;
    void reset();

    QComboBox *region, *to_play, *source, *type, *goal, *difficulty, *uncertain, *status, *answer, *normalization,
        *library_book, *collection, *weiqi;
    QLineEdit *rating_min, *rating_max, *board, *stone_min, *stone_max, *search;
    QSpinBox *path_folders;
    QPushButton *apply, *reset_button;

private:
    ClassifierOptions types_, goals_;
};

} // namespace eklo::problems
