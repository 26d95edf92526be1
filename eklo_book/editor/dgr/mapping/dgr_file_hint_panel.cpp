/*
 * Builds the controls that narrow down the remaining DGR files and turns each choice into a
 * FileHint stored on the owner. The constructor fetches the candidate paths, labels and display
 * numbers once, and later calls work on these members and on the table rows made from them. The
 * actions all(), selected() and range() set owner_.file_hint and then go through check(), which
 * saves the state and starts the comparison; its results come back through done(). An entry that
 * yields no hint throws a ValueError before the owner's hint is changed, and the buttons run these
 * actions inside owner_.guard().
 */
#include "eklo_book/editor/dgr/mapping/dgr_file_hint_panel.h"

#include "eklo_core/errors.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::editor {

namespace {

// An empty map gives 0, because the search starts there.
int largest(const dgr::FileNumbers &numbers) {
    int out = 0;
    for (int n : numbers) out = std::max(out, n);
    return out;
}

// A record without a score reads "Error", which keeps it apart from the dash shown for a file that
// has no record yet. A score of 87.34 reads "87.3".
QString score_text(const dgr::ScoreRecord &r) {
    return r.score ? QString::number(*r.score, 'f', 1) : QStringLiteral("Error");
}

} // namespace

FileHintPanel::FileHintPanel(QWidget *parent, FileHintOwner &owner, std::function<void()> refresh)
    : QFrame(parent), owner_(owner), refresh_(std::move(refresh)) {
    setFrameShape(QFrame::StyledPanel);
    paths_ = owner_.remaining_file_paths();
    labels_ = owner_.file_labels(paths_);
    numbers_ = owner_.file_numbers_for(paths_);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    // 1.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Remaining files"), this));
    const auto button = [this](QHBoxLayout *row, const QString &label, const std::function<void()> &fn) {
        auto *b = new QPushButton(label, this);
        // The click handler keeps its own copy of fn, since the reference parameter is gone by the
        // time the button is pressed.
        connect(b, &QPushButton::clicked, this, [this, fn] { owner_.guard(fn); });
        row->addWidget(b);
        return b;
    };
    button(top, QStringLiteral("All"), [this] { all(); });
    button(top, QStringLiteral("Check selected"), [this] { selected(); });
    auto *pause = new QPushButton(QStringLiteral("Pause check"), this);
    connect(pause, &QPushButton::clicked, this, [this] { owner_.quick_pause(); });
    top->addWidget(pause);
    top->addStretch(1);
    layout->addLayout(top);
    // 2.
    auto *numbers_row = new QHBoxLayout;
    numbers_row->addWidget(new QLabel(QStringLiteral("File numbers"), this));
    range_entry_ = new QLineEdit(this);
    // The text last entered wins, then the numbers of the current hint, then the whole span of the
    // remaining files: numbers 3, 4 and 9 give "3-9", a lone 7 gives "7". The result is kept in
    // initial_range_ so that sync_edited_range() can tell whether the user changed the entry.
    if (!owner_.file_range_text.isEmpty()) {
        initial_range_ = owner_.file_range_text;
    } else if (const auto pairs = dgr::number_intervals(owner_.file_hint); !pairs.empty()) {
        initial_range_ = dgr::format_number_ranges(pairs);
    } else if (!numbers_.isEmpty()) {
        const auto [low, high] = std::minmax_element(numbers_.begin(), numbers_.end());
        initial_range_ = *low == *high ? QString::number(*low) : QStringLiteral("%1-%2").arg(*low).arg(*high);
    }
    range_entry_->setText(initial_range_);
    connect(range_entry_, &QLineEdit::returnPressed, this, [this] { owner_.guard([this] { range(); }); });
    numbers_row->addWidget(range_entry_, 1);
    numbers_row->addWidget(new QLabel(QStringLiteral("Example: 1-40, 900-920, 950"), this));
    button(numbers_row, QStringLiteral("Check range"), [this] { range(); });
    layout->addLayout(numbers_row);
    // 3.
    layout->addWidget(new QLabel(QStringLiteral("File numbers and ranges are saved for this source folder. Bounds are "
                                                "inclusive.\nCtrl/Shift: select multiple files."),
                                 this));
    // 4.
    const auto option = [this, layout](const QString &label, bool *field) {
        // The handler writes through a pointer to a member of the owner, so the owner must outlive
        // the panel.
        auto *box = new QCheckBox(label, this);
        // Set before the signal is connected, so that showing the stored value does not trigger a
        // save.
        box->setChecked(*field);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            *field = on;
            owner_.save_file_hint_options();
        });
        layout->addWidget(box);
    };
    option(QStringLiteral("Expand to all files if no match"), &owner_.expand_hint);
    option(QStringLiteral("Notify when expanding to all files"), &owner_.notify_expansion);
    option(QStringLiteral("Keep range for next match"), &owner_.keep_hint);
    // 5.
    auto *filter_row = new QHBoxLayout;
    filter_row->addWidget(new QLabel(QStringLiteral("Filter"), this));
    filter_entry_ = new QLineEdit(owner_.file_filter, this);
    filter_row->addWidget(filter_entry_, 1);
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    connect(clear, &QPushButton::clicked, filter_entry_, &QLineEdit::clear);
    filter_row->addWidget(clear);
    layout->addLayout(filter_row);
    layout->addWidget(new QLabel(QStringLiteral("Separate names or patterns with commas."), this));
    count_label_ = new QLabel(this);
    layout->addWidget(count_label_);
    // 6.
    table_ = new toolkit::TreeTable(
        {{"number", "No.", 55, 55, false, Qt::AlignRight}, {"file", "File", 260}, {"score", "Match %", 75}}, false,
        this);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    table_->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    std::vector<std::pair<int, QString>> order;
    for (const auto &[key, path] : paths_) order.emplace_back(numbers_.value(key, 0), key);
    // Rows follow the display number. A key without a number counts as 0, so it comes first and
    // its number cell stays blank; equal numbers keep the order of paths_.
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[number, key] : order) {
        const auto score = owner_.review_scores.constFind(key);
        table_->insert("", -1, key, QString(),
                       {number > 0 ? QString::number(number) : QString(), labels_.value(key, key),
                        score == owner_.review_scores.constEnd() ? QStringLiteral("—") : score_text(*score)});
    }
    layout->addWidget(table_, 1);
    // 7.
    status_label_ = new QLabel(QStringLiteral("%1 remaining files.").arg(paths_.size()), this);
    layout->addWidget(status_label_);
    // Connected only now because filter_files() needs the table and the count label. The direct
    // call below applies the filter text taken over from the owner, which was set before this
    // connection existed.
    connect(filter_entry_, &QLineEdit::textChanged, this, [this] { filter_files(); });
    filter_files();
}

QString FileHintPanel::status() const { return status_label_->text(); }
QString FileHintPanel::filter_count() const { return count_label_->text(); }

// Rows that fail the filter are hidden, not removed, so clearing the text brings them back. They
// also leave the selection; otherwise "Check selected" would send files the user cannot see.
void FileHintPanel::filter_files() {
    owner_.file_filter = filter_entry_->text();
    int shown = 0;
    QStringList hidden;
    for (const QString &key : table_->children()) {
        const bool passes = dgr::filename_matches_filter(labels_.value(key, key), owner_.file_filter);
        table_->row(key)->setHidden(!passes);
        if (passes) ++shown;
        else hidden << key;
    }
    table_->selection_remove(hidden, toolkit::Notify::No);
    count_label_->setText(QStringLiteral("%1 of %2 files shown.").arg(shown).arg(table_->children().size()));
}

// With a filter typed in, "All" means all files that pass it. The hint then carries the query
// text, not the keys of the visible rows.
void FileHintPanel::all() {
    const QStringList rows = table_->children();
    const bool any = std::any_of(rows.begin(), rows.end(),
                                 [this](const QString &key) { return !table_->row(key)->isHidden(); });
    if (!any) throw core::ValueError(QStringLiteral("No files match Filter. Change or clear the filter."));
    const QString query = filter_entry_->text().trimmed();
    const QStringList parts = query.split(QLatin1Char(','));
    // A query of blanks and commas such as " , " splits into blank parts only and counts as no
    // filter, so the hint keeps its default mode "all".
    const bool has_part = std::any_of(parts.begin(), parts.end(),
                                      [](const QString &p) { return !p.trimmed().isEmpty(); });
    dgr::FileHint hint;
    if (has_part) {
        hint.mode = QStringLiteral("filter");
        hint.query = query;
    }
    owner_.file_hint = hint;
    check();
}

void FileHintPanel::selected() {
    // Rows were inserted under their candidate keys, so the selection can go into the hint as it
    // is.
    const QStringList chosen = table_->selection();
    if (chosen.isEmpty()) throw core::ValueError(QStringLiteral("Select files to check."));
    dgr::FileHint hint;
    hint.mode = QStringLiteral("selected");
    hint.selected = chosen;
    owner_.file_hint = hint;
    check();
}

// The maximum passed on comes from the whole folder, not from the remaining files: with files 3
// and 9 left in a folder numbered up to 40, it is 40.
dgr::FileHint FileHintPanel::range_hint() const {
    return dgr::numbered_ranges(numbers_, range_entry_->text().trimmed(), largest(owner_.all_file_numbers()));
}

void FileHintPanel::range() {
    // A bad entry throws before the assignment, so the previous hint stays in place and no
    // comparison starts.
    owner_.file_hint = range_hint();
    check();
}

// Compares the entry with the text the panel was built with and, if it differs, stores it as an
// explicit range hint without starting a comparison. An invalid entry throws before any of the
// owner's fields change.
void FileHintPanel::sync_edited_range() {
    const QString text = range_entry_->text().trimmed();
    if (text != initial_range_.trimmed()) {
        owner_.file_hint = range_hint();
        owner_.hint_explicit = true;
        owner_.awaiting_file_range = false;
        owner_.file_range_text = text;
        owner_.save_file_hint_state(text);
    } else if (owner_.file_hint.mode == QLatin1String("filter")) {
        // The filter text may have been edited since the hint was made, so a hint in "filter" mode
        // takes over the current text.
        owner_.file_hint.query = filter_entry_->text().trimmed();
        owner_.save_file_hint_state(text);
    }
}

// Expects owner_.file_hint to be set already. The flags and the range text are stored before the
// comparison starts. Both callbacks capture this, so the panel must still exist whenever the owner
// calls them.
void FileHintPanel::check() {
    owner_.hint_explicit = true;
    owner_.awaiting_file_range = false;
    owner_.file_range_text = range_entry_->text().trimmed();
    owner_.save_file_hint_state(owner_.file_range_text);
    owner_.compare_hint_files(
        [this](const QMap<QString, dgr::ScoreRecord> &results, bool expanded) { done(results, expanded); },
        [this](const QString &text) { status_label_->setText(text); });
}

// A result whose key has no row is left out of the table but still counts in the status line.
void FileHintPanel::done(const QMap<QString, dgr::ScoreRecord> &results, bool expanded) {
    for (auto it = results.begin(); it != results.end(); ++it)
        if (table_->exists(it.key())) table_->set_value(it.key(), "score", score_text(it.value()));
    status_label_->setText(QStringLiteral("Checked %1 files%2")
                               .arg(results.size())
                               .arg(expanded ? QStringLiteral(" — expanded to all.") : QStringLiteral(".")));
    if (refresh_) refresh_();
}

} // namespace eklo::book::editor
