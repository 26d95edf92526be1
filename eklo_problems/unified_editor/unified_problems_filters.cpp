/*
 * Builds the filter frame and turns its widgets into one FilterInputs value. The constructor
 * creates the boxes with their fixed entries, set_classifiers() and refill_by_id() replace entries
 * with ones supplied by the caller, and inputs() reads the current state. Type and goal are looked
 * up by label in the options kept by set_classifiers(), while source, collection and library book
 * carry their id as item data. Nothing here starts a query.
 */
#include "eklo_problems/unified_editor/unified_problems_filters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

namespace eklo::problems {

namespace {

QComboBox *choice(const QStringList &items, bool editable = false) {
    auto *c = new QComboBox;
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

// Creates both fields and hands them back through the reference parameters, so the members passed
// in hold no usable pointer until this has run.
QWidget *range(QLineEdit *&from, QLineEdit *&to) {
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    from = new QLineEdit;
    to = new QLineEdit;
    from->setMaximumWidth(60);
    to->setMaximumWidth(60);
    l->addWidget(from);
    l->addWidget(new QLabel(QStringLiteral("to")));
    l->addWidget(to);
    return w;
}

} // namespace

UnifiedProblemsFilters::UnifiedProblemsFilters(QWidget *parent) : QGroupBox(QStringLiteral("Filters"), parent) {
    QStringList regions{QStringLiteral("All")};
    for (const auto &[code, label] : REGION_LABELS()) regions << label;
    region = choice(regions);
    to_play = choice({"All", "B", "W"});
    source = choice({"All"});
    path_folders = new QSpinBox;
    path_folders->setRange(1, 10);
    path_folders->setValue(2);
    // Without keyboard tracking, valueChanged waits until typing is finished, so entering 10 does
    // not first report 1.
    path_folders->setKeyboardTracking(false);
    type = choice({"All", "Unclassified"});
    goal = choice({"All", "Unspecified"});
    difficulty = choice({"All"});
    uncertain = choice({"All", "Yes", "No"});
    status = choice({"All", "unreviewed", "verified", "rejected"});
    board = new QLineEdit;
    board->setMaximumWidth(70);
    answer = choice({"All", "With answers", "Without answers"});
    normalization = choice(normalization_choices(), true);
    search = new QLineEdit;
    apply = new QPushButton(QStringLiteral("Apply"));
    reset_button = new QPushButton(QStringLiteral("Reset"));
    library_book = choice({"All"});
    collection = choice({"All"});
    weiqi = choice({"All", "Regular", "Daily"});

    auto *grid = new QGridLayout(this);
    // The widgets have no parent when they enter the line. Adding the line to the grid, which is
    // installed on this frame, makes the frame their parent and owner. An empty label adds no
    // QLabel, as for the two buttons.
    const auto row = [grid](int r, const QList<std::pair<QString, QWidget *>> &cells) {
        auto *line = new QHBoxLayout;
        for (const auto &[label, widget] : cells) {
            if (!label.isEmpty()) line->addWidget(new QLabel(label));
            line->addWidget(widget);
        }
        line->addStretch(1);
        grid->addLayout(line, r, 0);
    };
    row(0,
        {{"Region:", region}, {"To play:", to_play}, {"Technical source:", source}, {"Path folders:", path_folders}});
    row(1, {{"Type:", type},
            {"Goal:", goal},
            {"Difficulty:", difficulty},
            {"Rating:", range(rating_min, rating_max)},
            {"Uncertain:", uncertain},
            {"Status:", status}});
    row(2, {{"Board:", board},
            {"Stones:", range(stone_min, stone_max)},
            {"Answer:", answer},
            {"Normalization:", normalization},
            {"ID / text / source:", search},
            {"", apply},
            {"", reset_button}});
    row(3, {{"Library book:", library_book}, {"Collection:", collection}, {"101weiqi:", weiqi}});
    // These boxes follow their contents whenever entries change, not just at the first show, which
    // matters for those refilled later with longer names.
    for (QComboBox *c : {region, to_play, source, type, goal, difficulty, uncertain, status, answer, library_book,
                         collection, weiqi}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    }
}

void UnifiedProblemsFilters::set_classifiers(const ClassifierOptions &types, const ClassifierOptions &goals,
                                             const QStringList &difficulties) {
    // Kept because inputs() translates the chosen label back into its code through these options.
    types_ = types;
    goals_ = goals;
    type->clear();
    type->addItems({"All", "Unclassified"});
    // The first supplied label is skipped because the box has its own fixed entries: three labels
    // give "All", "Unclassified" and the last two.
    type->addItems(types.labels.mid(1));
    goal->clear();
    goal->addItems({"All", "Unspecified"});
    goal->addItems(goals.labels.mid(1));
    difficulty->clear();
    difficulty->addItem(QStringLiteral("All"));
    difficulty->addItems(difficulties);
}

void UnifiedProblemsFilters::refill_by_id(QComboBox *combo, const QList<std::pair<QString, qint64>> &entries) {
    // The selection is remembered by id, not by position or label, so it survives reordering and
    // renaming. "All" carries no data, so it gives an invalid value and index 0 is chosen again.
    const QVariant kept = combo->currentData();
    // Clearing and refilling would otherwise emit index changes as if the user had chosen
    // something. A fall back to "All" because the id is gone is silent too.
    combo->blockSignals(true);
    combo->clear();
    combo->addItem(QStringLiteral("All"));
    int chosen = 0;
    for (const auto &[label, id] : entries) {
        combo->addItem(label, id);
        // The entry just added is the last one. With ids 4 and 7 after "All" and 7 kept, the match
        // comes at a count of 3, which gives index 2.
        if (kept.isValid() && kept.toLongLong() == id) chosen = combo->count() - 1;
    }
    combo->setCurrentIndex(chosen);
    combo->blockSignals(false);
}

FilterInputs UnifiedProblemsFilters::inputs() const {
    FilterInputs in;
    in.region_label = region->currentText();
    in.to_play = to_play->currentText();
    // An entry without item data, such as "All", means no restriction and becomes nullopt.
    const auto id_of = [](QComboBox *c) -> std::optional<qint64> {
        if (!c->currentData().isValid()) return std::nullopt;
        return c->currentData().toLongLong();
    };
    in.source_id = id_of(source);
    in.collection_id = id_of(collection);
    in.library_book_id = id_of(library_book);
    const QString t = type->currentText(), g = goal->currentText();
    // The two fixed entries are tested before the lookup: "All" gives an empty code and
    // "Unclassified" the UNCLASSIFIED marker, which the goal's "Unspecified" shares.
    in.type_code = t == QLatin1String("All")            ? QString()
                   : t == QLatin1String("Unclassified") ? UNCLASSIFIED
                                                        : types_.codes.value(t);
    in.goal_code = g == QLatin1String("All")           ? QString()
                   : g == QLatin1String("Unspecified") ? UNCLASSIFIED
                                                       : goals_.codes.value(g);
    in.difficulty = difficulty->currentText();
    // Ranges are passed on as typed; no number is parsed or checked here.
    in.rating_min = rating_min->text();
    in.rating_max = rating_max->text();
    in.uncertain = uncertain->currentText();
    in.status = status->currentText();
    in.board = board->text();
    in.stone_min = stone_min->text();
    in.stone_max = stone_max->text();
    in.answer = answer->currentText();
    in.normalization = normalization->currentText();
    in.search = search->text();
    return in;
}

void UnifiedProblemsFilters::reset() {
    for (QComboBox *c : {region, to_play, source, collection, library_book, type, goal, difficulty, uncertain, status,
                         answer, normalization}) {
        // Signals are blocked so that a reset does not report one change per box. The caller has
        // to read inputs() afterwards to act on the new state.
        c->blockSignals(true);
        // An editable box can hold typed text that matches no entry, so its text is set as well as
        // its index.
        if (c->isEditable()) c->setEditText(QStringLiteral("All"));
        c->setCurrentIndex(0);
        c->blockSignals(false);
    }
    for (QLineEdit *e : {rating_min, rating_max, board, stone_min, stone_max, search}) e->clear();
}

} // namespace eklo::problems
