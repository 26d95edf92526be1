/*
 * Lets the user choose which answers of one problem go into the book and how large each answer's
 * diagram is. The window edits its own copy of the book options: each change is written there, and
 * refill then recomputes the answer details and rebuilds the table from them. Rows are identified
 * by variation number, which ties together the table, the details and the override keys. The
 * outcome is put into result_ by ok alone and cleared by cancel, so edits reach a caller only
 * after OK.
 */
#include "eklo_problems/problem_book_dialog/ui/problem_answers_dialog.h"

#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace eklo::problems::problem_book {

namespace pb = book::problem_book;

ProblemAnswersDialog::ProblemAnswersDialog(QWidget *parent, const pb::ProblemSnapshot &problem,
                                           pb::ProblemBookOptions options)
    : toolkit::TopWindow(parent), problem_(problem), options_(std::move(options)) {
    // The first number of a saved selection is answer 1, so a saved list of 3, 1 makes variation 3
    // the first answer. Without a saved list the preferred variation of the SGF is taken, if the
    // options ask for it; otherwise the member keeps its initial value.
    const auto saved = options_.selected_variations(problem_.problem_id);
    if (saved && !saved->isEmpty()) answer_one_ = saved->front();
    else if (options_.prefer_commented_correct_answer)
        answer_one_ = shared::preferred_solution_variation(problem_.canonical_sgf);
    details_ = pb::solution_variation_details(problem_, options_);
    setWindowTitle(QStringLiteral("Problem #%1 - Answers").arg(problem_.problem_id));
    resize(900, 590);
    set_min_size(760, 500);
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    intro_ = new QLabel(
        QStringLiteral("Answer 1 uses SGF Var %1. Select any additional SGF branches needed in the book.")
            .arg(answer_one_),
        body);
    v->addWidget(intro_);
    auto *split = new QSplitter(Qt::Horizontal, body);
    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    table_ = new toolkit::TreeTable({{"answer", "Answer", 80},
                                     {"in_book", "In book", 75, 20, false, Qt::AlignHCenter},
                                     {"required", "Required", 90, 20, false, Qt::AlignHCenter},
                                     {"area", "PDF area", 120, 20, false, Qt::AlignHCenter},
                                     {"status", "Status", 115}},
                                    false, left);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    lv->addWidget(table_, 1);
    auto *row_buttons = new QHBoxLayout;
    auto *toggle = new QPushButton(QStringLiteral("Include / exclude"), left);
    auto *expand = new QPushButton(QStringLiteral("Expand selected to fit"), left);
    row_buttons->addWidget(toggle);
    row_buttons->addWidget(expand);
    row_buttons->addStretch(1);
    lv->addLayout(row_buttons);
    auto *right = new QGroupBox(QStringLiteral("Selected answer preview"), split);
    preview_ = new QLabel(right);
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setTextFormat(Qt::PlainText);
    (new QVBoxLayout(right))->addWidget(preview_);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);
    auto *individual = new QGroupBox(QStringLiteral("Individual area for highlighted answer(s)"), body);
    auto *ih = new QHBoxLayout(individual);
    ih->addWidget(new QLabel(QStringLiteral("Area:"), individual));
    area_ = new QComboBox(individual);
    for (const auto &[label, code] : AREA_LABELS()) area_->addItem(label);
    ih->addWidget(area_);
    ih->addWidget(new QLabel(QStringLiteral("Width:"), individual));
    width_ = new QSpinBox(individual);
    // The spin boxes clamp values to 2 to 52, so a size outside that range is shown, and then
    // applied, as the nearest limit.
    width_->setRange(2, 52);
    width_->setValue(8);
    ih->addWidget(width_);
    ih->addWidget(new QLabel(QStringLiteral("Height:"), individual));
    height_ = new QSpinBox(individual);
    height_->setRange(2, 52);
    height_->setValue(8);
    ih->addWidget(height_);
    auto *apply = new QPushButton(QStringLiteral("Apply to highlighted"), individual);
    ih->addWidget(apply);
    ih->addStretch(1);
    v->addWidget(individual);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), body);
    auto *ok_button = new QPushButton(QStringLiteral("OK"), body);
    footer->addWidget(cancel_button);
    footer->addWidget(ok_button);
    v->addLayout(footer);
    setCentralWidget(body);
    connect(toggle, &QPushButton::clicked, this, &ProblemAnswersDialog::include_exclude);
    connect(expand, &QPushButton::clicked, this, &ProblemAnswersDialog::expand_selected_to_fit);
    connect(apply, &QPushButton::clicked, this, &ProblemAnswersDialog::apply_to_highlighted);
    connect(cancel_button, &QPushButton::clicked, this, &ProblemAnswersDialog::cancel);
    connect(ok_button, &QPushButton::clicked, this, &ProblemAnswersDialog::ok);
    table_->on_select(this, [this] { show_highlighted(); });
    table_->on_double_click(this, [this](const QString &, const QString &) { include_exclude(); });
    // Closing the window by its frame counts as cancelling, so no half-finished selection is
    // returned.
    on_close_request([this] { cancel(); });
    // Comes last because it fills the table, the size fields and the preview, all of which must
    // exist by then.
    refill({});
}

// Builds the key of an answer's area override: answer 3 of problem 12 gives "12:3". The ok method
// relies on the colon when it picks out this problem's entries.
QString ProblemAnswersDialog::key(int number) const {
    return QStringLiteral("%1:%2").arg(problem_.problem_id).arg(number);
}

// Rebuilds the table from the options and highlights the given answers again, since clearing the
// rows loses the selection. Call it after each change to options_; until then details_ holds the
// old sizes and overflow flags.
void ProblemAnswersDialog::refill(const QList<int> &keep) {
    details_ = pb::solution_variation_details(problem_, options_);
    table_->clear_rows();
    QList<toolkit::TreeTable::NewRow> rows;
    for (const auto &d : details_) {
        const QString size = d.area == QLatin1String("full_board") ? QStringLiteral("board")
                                                                   : QStringLiteral("%1×%2").arg(d.width).arg(d.height);
        // The row id is the plain variation number, which highlighted turns back into an integer.
        // An answer that overflows is marked only if it is in the book; an excluded one shows OK.
        rows.append({QString::number(d.variation_number),
                     QString(),
                     {QStringLiteral("#%1").arg(d.variation_number), d.selected ? QStringLiteral("Yes") : QString(),
                      QStringLiteral("%1×%2").arg(d.required_width).arg(d.required_height),
                      area_label(d.area) + QStringLiteral(": ") + size,
                      d.selected && d.overflow ? QStringLiteral("Needs expansion") : QStringLiteral("OK")},
                     {}});
    }
    table_->insert_rows(QString(), -1, rows);
    // With nothing to keep, as on opening, answer 1 is highlighted so that the preview is not
    // empty.
    highlight(keep.isEmpty() ? QList<int>{answer_one_} : keep);
}

// Numbers without a row are dropped before selecting. The preview is refreshed directly instead of
// being left to the selection callback.
void ProblemAnswersDialog::highlight(const QList<int> &numbers) {
    QStringList iids;
    for (int n : numbers) {
        if (table_->exists(QString::number(n))) iids << QString::number(n);
    }
    table_->selection_set(iids);
    show_highlighted();
}

QList<int> ProblemAnswersDialog::highlighted() const {
    QList<int> out;
    for (const QString &iid : table_->selection()) out << iid.toInt();
    return out;
}

// Loads the size fields and the preview from the first highlighted answer. With several rows
// highlighted, applying the fields unchanged therefore gives all of them the size of that first
// one.
void ProblemAnswersDialog::show_highlighted() {
    const QList<int> numbers = highlighted();
    // An empty selection leaves the fields and the preview as they were.
    if (numbers.isEmpty()) return;
    const auto it = std::find_if(details_.begin(), details_.end(),
                                 [&](const auto &d) { return d.variation_number == numbers.front(); });
    if (it == details_.end()) return;
    area_->setCurrentText(area_label(it->area));
    width_->setValue(it->width);
    height_->setValue(it->height);
    try {
        // Stays unset for a full board, and also when no viewport can be worked out; the preview
        // is then drawn without a crop.
        std::optional<QRect> viewport;
        if (it->area != QLatin1String("full_board")) {
            if (const auto vp = pb::diagram_viewport(problem_.canonical_sgf, options_, QStringLiteral("solutions"),
                                                     problem_.problem_id, it->variation_number)) {
                viewport = QRect(vp->x, vp->y, vp->width, vp->height);
            }
        }
        const QImage image = shared::render_sgf_preview(problem_.canonical_sgf, 330, false, it->path, viewport);
        // A label holds either text or a picture, and setting one clears the other. The text must
        // be emptied before the picture is set, or the picture would vanish.
        preview_->setText({});
        preview_->setPixmap(QPixmap::fromImage(image));
    } catch (const core::Error &e) {
        // A position that cannot be drawn shows its error in place of the picture, and the rest of
        // the window stays usable.
        preview_->setPixmap({});
        preview_->setText(QStringLiteral("Cannot render:\n") + e.message());
    }
}

// Returns the answers in the book in ascending order without repeats, with answer 1 added even if
// nothing is saved. A saved list of 3, 1 comes back as 1, 3.
QList<int> ProblemAnswersDialog::chosen() const {
    const auto saved = options_.selected_variations(problem_.problem_id);
    std::set<int> numbers;
    if (saved && !saved->isEmpty()) numbers.insert(saved->begin(), saved->end());
    numbers.insert(answer_one_);
    return QList<int>(numbers.begin(), numbers.end());
}

void ProblemAnswersDialog::include_exclude() {
    const QList<int> keep = highlighted();
    std::set<int> numbers;
    for (int n : chosen()) numbers.insert(n);
    for (int n : keep) {
        if (n == answer_one_) continue; // Answer 1 is always printed
        // Erasing returns how many entries were removed, so 0 means the answer was not in the book
        // and it is added. With 1 and 3 chosen, answer 1 being variation 1, and rows 3 and 4
        // highlighted, the result is 1 and 4.
        if (!numbers.erase(n)) numbers.insert(n);
    }
    // Stored in ascending order, so the first entry need not be answer 1 any more. That number is
    // kept in answer_one_, and ok puts it back in front.
    options_.selected_solution_variations[QString::number(problem_.problem_id)] = QList<int>(numbers.begin(),
                                                                                             numbers.end());
    refill(keep);
}

void ProblemAnswersDialog::apply_to_highlighted() {
    const QList<int> keep = highlighted();
    pb::ViewportOverride v;
    // Without a current entry in the area list the code "corner" is used, so the override does not
    // get an empty area.
    v.area = area_->currentIndex() < 0 ? QStringLiteral("corner") : area_code(area_->currentText());
    v.width = width_->value();
    v.height = height_->value();
    // Highlighted answers that are not in the book get the override too, and keep it if they are
    // included later.
    for (int n : keep) options_.solution_viewport_overrides[key(n)] = v;
    refill(keep);
}

void ProblemAnswersDialog::expand_selected_to_fit() {
    const QList<int> keep = highlighted();
    // The loop reads details_ and changes only options_. The refill has to wait until after it,
    // because it replaces the list being walked.
    for (const auto &d : details_) {
        if (!keep.contains(d.variation_number)) continue;
        pb::ViewportOverride v;
        v.area = d.area;
        // Each side is raised on its own and never reduced: an area of 8×8 with 6×11 required
        // becomes 8×11.
        v.width = std::max(d.width, d.required_width);
        v.height = std::max(d.height, d.required_height);
        options_.solution_viewport_overrides[key(d.variation_number)] = v;
    }
    refill(keep);
}

// Settles answers that do not fit, then builds the result from the options and closes the window.
void ProblemAnswersDialog::ok() {
    QList<int> outside;
    for (const auto &d : details_) {
        // Excluded answers are not printed, so their overflow does not hold up the OK.
        if (d.selected && d.overflow) outside << d.variation_number;
    }
    if (!outside.isEmpty()) {
        QStringList names;
        for (int n : outside) names << QStringLiteral("#%1").arg(n);
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Answers Outside PDF Area"),
                                           QStringLiteral("Answers %1 do not fit their PDF areas. Expand only these "
                                                          "diagrams now?")
                                               .arg(names.join(QStringLiteral(", "))))) {
            // Declining keeps the window open with nothing returned, so the user can change the
            // areas or exclude the answers.
            return;
        }
        // The expansion works on the highlighted rows, so the overflowing answers are highlighted
        // first. This replaces the user's own selection.
        highlight(outside);
        expand_selected_to_fit();
    }
    // Answer 1 goes in front because the constructor takes the first saved number as answer 1.
    // With 1, 3 and 4 chosen and answer 1 being variation 3, the result is 3, 1, 4.
    QList<int> numbers{answer_one_};
    for (int n : chosen()) {
        if (n != answer_one_) numbers << n;
    }
    QMap<QString, QVariantMap> overrides;
    // The options can hold overrides of other problems, and only this problem's are returned. The
    // colon matters: "12:" does not match "123:1", while a bare "12" would.
    const QString prefix = QString::number(problem_.problem_id) + QLatin1Char(':');
    for (auto it = options_.solution_viewport_overrides.begin(); it != options_.solution_viewport_overrides.end();
         ++it) {
        if (!it.key().startsWith(prefix)) continue;
        QVariantMap v;
        // Each part of an override is optional, and an unset one is left out of the map instead of
        // being written as a zero or an empty text.
        if (it->area) v["area"] = *it->area;
        if (it->width) v["width"] = *it->width;
        if (it->height) v["height"] = *it->height;
        overrides[it.key()] = v;
    }
    // Set before the window is destroyed, so the result is in place by the time the window closes.
    result_ = AnswersResult{numbers, overrides};
    destroy_window();
}

void ProblemAnswersDialog::cancel() {
    result_.reset();
    destroy_window();
}

} // namespace eklo::problems::problem_book
