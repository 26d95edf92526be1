/*
 * Builds the two modal forms for editing problem records, one for a single record and one for many
 * at once, and turns what was typed into a result for the caller to save. Neither form touches the
 * repository. In both, the rating field is the source of truth: choosing a rank or group writes a
 * rating, and each change of the rating text moves the rank and group boxes to match, with quiet_
 * raised meanwhile. Saving checks the input first and leaves the form open with a warning if it
 * fails; otherwise it stores the result and closes the window. Cancelling closes it with an empty
 * result.
 */
#include "eklo_problems/unified_editor/record_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/unified_editor/file_imports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace eklo::problems {

namespace {

// The first entry is the default: it stands in for a record with no stored status and is the
// starting choice in the bulk form.
const QStringList STATUSES{QStringLiteral("unreviewed"), QStringLiteral("verified"), QStringLiteral("rejected")};

// The box is not editable, so setCurrentText has an effect only when the text is among the items.
// An unknown value leaves the first item selected: with STATUSES and "other", the box shows
// "unreviewed".
QComboBox *choice(QWidget *parent, const QStringList &items, const QString &current) {
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentText(current);
    return box;
}

QPlainTextEdit *text_box(QWidget *parent, int lines, bool wrap = true) {
    auto *box = new QPlainTextEdit(parent);
    // The height is a minimum, not a fixed size. With a line spacing of 16 pixels, 3 lines give 16
    // * 3 + 10 = 58 pixels.
    box->setMinimumHeight(box->fontMetrics().lineSpacing() * lines + 10);
    box->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return box;
}

QLabel *grey(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: gray"));
    label->setWordWrap(true);
    return label;
}

// A tag without an is_active key counts as active; only a value that reads as false hides it. Tags
// a (no key), b (true) and c (false) give "a, b".
QString active_tag_codes(const QList<QVariantMap> &tags) {
    QStringList codes;
    for (const QVariantMap &t : tags)
        if (t.value(QStringLiteral("is_active"), true).toBool()) codes << t.value(QStringLiteral("code")).toString();
    return codes.isEmpty() ? QStringLiteral("No tags defined") : codes.join(QStringLiteral(", "));
}

QStringList group_names(const QList<DifficultyGroupRow> &groups) {
    QStringList out;
    for (const DifficultyGroupRow &g : groups) out << g.name;
    return out;
}

// A label that is not in the map, or one mapped to an empty code, becomes no value, so callers
// need not treat the "Unclassified" and "Unspecified" labels specially as long as these carry no
// code.
std::optional<QString> code_of(const ClassifierOptions &options, const QString &label) {
    const QString code = options.codes.value(label);
    return code.isEmpty() ? std::nullopt : std::optional<QString>(code);
}

// For text the user typed: it is trimmed, and blank text becomes no value. "  " gives none and "
// Black to play " gives "Black to play".
std::optional<QString> optional_text(const QString &text) {
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// For stored values: only null becomes no value. An empty string stays an empty string, unlike in
// optional_text.
std::optional<QString> text_of(const QVariant &v) {
    return v.isNull() ? std::nullopt : std::optional<QString>(v.toString());
}

// Sets a rating field from a rank or group choice.
void connect_rating_choices(QWidget *owner, QComboBox *rank, QComboBox *group, const QList<DifficultyGroupRow> &groups,
                            const bool &quiet, std::function<void(int)> set) {
    // Qt emits activated only when the user picks an item, not when code moves the box. quiet is
    // captured by reference to see its current value, so it must live as long as these
    // connections, which end with owner.
    QObject::connect(rank, &QComboBox::activated, owner, [rank, &quiet, set] {
        if (!quiet) set(rating_for_rank_choice(rank->currentText()));
    });
    QObject::connect(group, &QComboBox::activated, owner, [group, groups, &quiet, set] {
        if (quiet) return;
        // A group is matched by its shown name and gives its default rating. A name that
        // rating_changed added to the box but that is not in groups matches nothing, so the rating
        // stays as it is.
        for (const DifficultyGroupRow &g : groups)
            if (g.name == group->currentText()) set(g.default_rating);
    });
}

} // namespace

ProblemRecordDialog::ProblemRecordDialog(QWidget *parent, const ProblemRecord &problem,
                                         const RecordClassifiers &classifiers)
    : toolkit::TopWindow(parent), groups_(active_difficulty_groups(classifiers.difficulties)) {
    const qint64 id = problem.value(QStringLiteral("problem_id")).toLongLong();
    setWindowTitle(QStringLiteral("Edit Record — Problem #%1").arg(id));
    const std::optional<QString> stored_type = text_of(problem.value(QStringLiteral("problem_type")));
    const std::optional<QString> stored_goal = text_of(problem.value(QStringLiteral("problem_goal")));
    // The options must exist before the type and goal boxes are filled from their labels. The
    // stored code is handed in as well, which the bulk form does not do, having no single record
    // to show.
    types_ = labelled_classifier_options(classifiers.types, QStringLiteral("Unclassified"), stored_type);
    goals_ = labelled_classifier_options(classifiers.goals, QStringLiteral("Unspecified"), stored_goal);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *classification = new QGroupBox(QStringLiteral("Classification"), central);
    auto *grid = new QGridLayout(classification);
    // A missing or non-numeric rating reads as 0. The rank and group boxes are only aids for
    // entering this number: saving reads neither of them.
    const int stored_rating = problem.value(QStringLiteral("rating")).toInt();
    rating = new QLineEdit(QString::number(stored_rating), classification);
    rank = choice(classification, _rank_choices(), QString());
    rank->setCurrentText(_rating_choice(stored_rating));
    group = choice(classification, group_names(groups_), problem.value(QStringLiteral("difficulty_group")).toString());
    uncertain = new QCheckBox(QStringLiteral("Uncertain rating"), classification);
    const QVariant stored_uncertain = problem.value(QStringLiteral("rating_uncertain"));
    // A record with no stored value is treated as uncertain; only a stored false clears the tick.
    uncertain->setChecked(stored_uncertain.isNull() || stored_uncertain.toBool());
    type = choice(classification, types_.labels, label_of_code(types_, stored_type, QStringLiteral("Unclassified")));
    goal = choice(classification, goals_.labels, label_of_code(goals_, stored_goal, QStringLiteral("Unspecified")));
    const QString stored_status = problem.value(QStringLiteral("quality_status")).toString();
    status = choice(classification, STATUSES, stored_status.isEmpty() ? STATUSES.first() : stored_status);
    QStringList tag_codes;
    // The tags are shown as one line of codes, such as "a, b", which _save hands to
    // parse_tag_codes.
    for (const QVariant &t : problem.value(QStringLiteral("tags")).toList())
        tag_codes << t.toMap().value(QStringLiteral("code")).toString();
    tags = new QLineEdit(tag_codes.join(QStringLiteral(", ")), classification);
    available_tags = grey(QStringLiteral("Available: ") + active_tag_codes(classifiers.tags), classification);
    grid->addWidget(new QLabel(QStringLiteral("Rating (0–3900):"), classification), 0, 0);
    grid->addWidget(rating, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Rank:"), classification), 0, 2);
    grid->addWidget(rank, 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("Difficulty group:"), classification), 1, 0);
    grid->addWidget(group, 1, 1);
    grid->addWidget(uncertain, 1, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Problem type:"), classification), 2, 0);
    grid->addWidget(type, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Goal:"), classification), 2, 2);
    grid->addWidget(goal, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Quality status:"), classification), 3, 0);
    grid->addWidget(status, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tags (classifier codes, comma-separated):"), classification), 4, 0);
    grid->addWidget(tags, 4, 1, 1, 3);
    grid->addWidget(available_tags, 5, 1, 1, 3);
    layout->addWidget(classification);

    auto *texts = new QGroupBox(QStringLiteral("Multilingual Problem Text"), central);
    auto *texts_layout = new QVBoxLayout(texts);
    auto *buttons_row = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add Language"), texts);
    auto *remove = new QPushButton(QStringLiteral("Remove Language"), texts);
    buttons_row->addWidget(add);
    buttons_row->addWidget(remove);
    buttons_row->addStretch(1);
    texts_layout->addLayout(buttons_row);
    languages = new QTabWidget(texts);
    texts_layout->addWidget(languages, 1);
    layout->addWidget(texts, 1);
    connect(add, &QPushButton::clicked, this, [this] { _add_language(); });
    connect(remove, &QPushButton::clicked, this, [this] { _remove_language(); });
    const QVariantList stored_texts = problem.value(QStringLiteral("texts")).toList();
    for (const QVariant &v : stored_texts) {
        const QVariantMap t = v.toMap();
        // The entry's own language code stays empty because the tab takes its code from the first
        // argument.
        _add_language_tab(t.value(QStringLiteral("language_code")).toString(),
                          {QString(), text_of(t.value(QStringLiteral("title"))),
                           text_of(t.value(QStringLiteral("question"))), text_of(t.value(QStringLiteral("hint"))),
                           text_of(t.value(QStringLiteral("explanation")))});
    }
    // A record without texts still opens with one tab to type in.
    if (stored_texts.isEmpty()) _add_language_tab(QStringLiteral("en"));
    // Adding a tab also selects it, so without this the form would open on the last language.
    languages->setCurrentIndex(0);

    auto *meta = new QGroupBox(QStringLiteral("Metadata (JSON)"), central);
    auto *meta_layout = new QVBoxLayout(meta);
    metadata = text_box(meta, 5, false);
    // A value that is not a JSON object is read as an empty object.
    metadata->setPlainText(metadata_text(problem.value(QStringLiteral("metadata")).toJsonObject()));
    meta_layout->addWidget(metadata);
    layout->addWidget(meta);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *save = new QPushButton(QStringLiteral("Save"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    bottom->addWidget(save);
    bottom->addWidget(cancel_button);
    layout->addLayout(bottom);
    connect(save, &QPushButton::clicked, this, [this] { _save(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    // Connected only after the fields are filled, so filling them does not run rating_changed and
    // the boxes first show the stored values.
    connect(rating, &QLineEdit::textChanged, this, [this] { rating_changed(); });
    connect_rating_choices(this, rank, group, groups_, quiet_, [this](int v) { set_rating(v); });
    setCentralWidget(central);
    resize(820, 760);
    set_min_size(690, 620);
    center_on_owner();
}

// Setting a different text fires textChanged, which runs rating_changed and so brings the rank and
// group boxes into line. That method never writes the rating, so the chain ends there.
void ProblemRecordDialog::set_rating(int value) { rating->setText(QString::number(value)); }

void ProblemRecordDialog::rating_changed() {
    const RatingDisplay shown = rating_display(rating->text(), rank->currentText(), groups_);
    // While quiet_ is up, the handlers from connect_rating_choices ignore the boxes, so moving
    // them here cannot overwrite the rating being typed.
    quiet_ = true;
    rank->setCurrentText(shown.rank);
    // setCurrentText cannot select a name the box lacks, so a group name outside the list is added
    // first. It stays in the box afterwards.
    if (group->findText(shown.group) < 0) group->addItem(shown.group);
    group->setCurrentText(shown.group);
    quiet_ = false;
}

QStringList ProblemRecordDialog::language_codes() const {
    QStringList out;
    for (const TextFields &t : tabs_) out << t.code;
    return out;
}

// Codes are trimmed and lowercased before the comparison, so " EN " is the same language as "en".
// A blank or repeated code adds nothing and gives no message; a caller that wants a warning has to
// check first.
void ProblemRecordDialog::_add_language_tab(const QString &language, const ProblemTextEntry &values) {
    const QString code = language.trimmed().toLower();
    if (code.isEmpty() || language_codes().contains(code)) return;
    auto *page = new QWidget(languages);
    auto *form = new QFormLayout(page);
    TextFields f{code, new QLineEdit(values.title.value_or(QString()), page), text_box(page, 3), text_box(page, 3),
                 text_box(page, 4)};
    f.question->setPlainText(values.question.value_or(QString()));
    f.hint->setPlainText(values.hint.value_or(QString()));
    f.explanation->setPlainText(values.explanation.value_or(QString()));
    form->addRow(QStringLiteral("Title:"), f.title);
    form->addRow(QStringLiteral("Question:"), f.question);
    form->addRow(QStringLiteral("Hint:"), f.hint);
    form->addRow(QStringLiteral("Explanation:"), f.explanation);
    // The entry and its page are both appended, so index i in tabs_ belongs to tab i in languages.
    // Removing a language relies on this match.
    tabs_ << f;
    languages->addTab(page, code);
    languages->setCurrentWidget(page);
}

void ProblemRecordDialog::_add_language() {
    const auto code = toolkit::dialogs().ask_string(this, QStringLiteral("Add Language"),
                                                    QStringLiteral("Language code (for example en, uk, ru, zh):"),
                                                    QString(), false);
    if (!code) return;
    // Checked here with the same trimming and lowercasing as in _add_language_tab, which would
    // otherwise skip the repeated language without telling the user.
    if (language_codes().contains(code->trimmed().toLower())) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Add Language"),
                                        QStringLiteral("That language already exists."));
        return;
    }
    _add_language_tab(*code);
}

void ProblemRecordDialog::_remove_language() {
    const int index = languages->currentIndex();
    // The index is -1 when no tab is left. It is used for tabs_ and for the widget alike, so it
    // must be valid for both.
    if (index < 0 || index >= tabs_.size()) return;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Remove Language"),
                                       QStringLiteral("Remove text fields for '%1'?").arg(tabs_[index].code)))
        return;
    // Fetched before removeTab, because afterwards the index no longer leads to this page.
    // removeTab does not delete the page, hence the deleteLater below.
    QWidget *page = languages->widget(index);
    languages->removeTab(index);
    tabs_.removeAt(index);
    page->deleteLater();
}

// Puts refused values back into a newly built form. The tabs the constructor made from the record
// are all dropped first; otherwise _add_language_tab would skip each language that is already
// present and keep the stored text. If every language had been removed before saving, the form
// comes back with no tabs.
void ProblemRecordDialog::restore(const RecordEdit &typed) {
    while (!tabs_.isEmpty()) {
        QWidget *page = languages->widget(0);
        languages->removeTab(0);
        tabs_.removeFirst();
        page->deleteLater();
    }
    for (const ProblemTextEntry &t : typed.texts) _add_language_tab(t.language_code, t);
    // Uses the text as typed rather than the parsed number. If it differs from the stored rating,
    // the change signal also updates the rank and group boxes.
    rating->setText(typed.rating_text);
    uncertain->setChecked(typed.rating_uncertain);
    // The result holds codes while the boxes show labels, so each code is turned back into its
    // label.
    type->setCurrentText(label_of_code(types_, typed.problem_type, QStringLiteral("Unclassified")));
    goal->setCurrentText(label_of_code(goals_, typed.problem_goal, QStringLiteral("Unspecified")));
    status->setCurrentText(typed.quality_status);
    tags->setText(typed.tags_text);
    metadata->setPlainText(typed.metadata_text);
}

// Only the rating and the metadata can stop a save. Both are checked before anything is stored,
// and on failure the form stays open with its contents untouched.
void ProblemRecordDialog::_save() {
    RecordEdit edit;
    try {
        edit.rating = checked_rating(rating->text());
        edit.metadata = parse_metadata_text(metadata->toPlainText());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Edit Record"), QString::fromUtf8(e.what()));
        return;
    }
    edit.rating_uncertain = uncertain->isChecked();
    edit.problem_type = code_of(types_, type->currentText());
    edit.problem_goal = code_of(goals_, goal->currentText());
    edit.quality_status = status->currentText();
    for (const TextFields &t : tabs_) {
        // A language whose four fields are blank still gets an entry, with its code and no values.
        // Removing the tab is what leaves the language out.
        edit.texts << ProblemTextEntry{t.code, optional_text(t.title->text()), optional_text(t.question->toPlainText()),
                                       optional_text(t.hint->toPlainText()),
                                       optional_text(t.explanation->toPlainText())};
    }
    edit.tag_codes = parse_tag_codes(tags->text());
    // The raw texts travel beside the parsed values so that restore can show them again as they
    // were typed if the repository refuses the save.
    edit.rating_text = rating->text();
    edit.tags_text = tags->text();
    edit.metadata_text = metadata->toPlainText();
    result_ = edit;
    destroy_window();
}

void ProblemRecordDialog::cancel() {
    // The empty result is how edit_selected_record recognises a cancelled edit and ends its loop.
    result_.reset();
    destroy_window();
}

BulkEditDialog::BulkEditDialog(QWidget *parent, int count, const RecordClassifiers &classifiers)
    : toolkit::TopWindow(parent), groups_(active_difficulty_groups(classifiers.difficulties)),
      types_(labelled_classifier_options(classifiers.types, QStringLiteral("Unclassified"))),
      goals_(labelled_classifier_options(classifiers.goals, QStringLiteral("Unspecified"))) {
    setWindowTitle(QStringLiteral("Bulk Edit — %1 Selected Problems").arg(count));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(
        grey(QStringLiteral("Only checked fields will be changed in the %1 selected records.").arg(count), central));
    auto *grid = new QGridLayout;
    int row = 0;
    // Puts a check box in column 0 of the current row without moving on; the field added to column
    // 1 then advances row. Rating thus takes row 0, uncertainty row 1 and type row 2, while
    // Question uses row 5 for its language and row 6 for its text.
    const auto tick = [&](const QString &label) {
        auto *box = new QCheckBox(label, central);
        grid->addWidget(box, row, 0);
        return box;
    };
    update_rating = tick(QStringLiteral("Rating"));
    // These are only starting values; the rating_changed call near the end sets rank and group
    // again from "2050".
    rating = new QLineEdit(QStringLiteral("2050"), central);
    rank = choice(central, _rank_choices(), QStringLiteral("10k"));
    group = choice(central, group_names(groups_), QStringLiteral("Intermediate"));
    auto *rating_row = new QHBoxLayout;
    rating_row->addWidget(rating);
    rating_row->addWidget(rank);
    rating_row->addWidget(group);
    grid->addLayout(rating_row, row++, 1);
    update_uncertain = tick(QStringLiteral("Rating uncertainty"));
    uncertain = new QCheckBox(QStringLiteral("Uncertain rating"), central);
    uncertain->setChecked(true);
    grid->addWidget(uncertain, row++, 1);
    update_type = tick(QStringLiteral("Problem type"));
    type = choice(central, types_.labels, QStringLiteral("Unclassified"));
    grid->addWidget(type, row++, 1);
    update_goal = tick(QStringLiteral("Goal"));
    goal = choice(central, goals_.labels, QStringLiteral("Unspecified"));
    grid->addWidget(goal, row++, 1);
    update_status = tick(QStringLiteral("Quality status"));
    status = choice(central, STATUSES, STATUSES.first());
    grid->addWidget(status, row++, 1);
    update_question = tick(QStringLiteral("Question"));
    auto *language_row = new QHBoxLayout;
    language_row->addWidget(new QLabel(QStringLiteral("Language:"), central));
    language = new QLineEdit(QStringLiteral("en"), central);
    language_row->addWidget(language);
    language_row->addWidget(grey(QStringLiteral("An empty question clears this language."), central), 1);
    grid->addLayout(language_row, row++, 1);
    question = text_box(central, 4);
    question->setMinimumWidth(question->fontMetrics().averageCharWidth() * 65);
    grid->addWidget(question, row++, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tags:"), central), row, 0);
    auto *tags_row = new QHBoxLayout;
    // "keep" is the starting mode and counts as no change to the tags when _apply checks whether
    // there is anything to do.
    tag_mode = choice(
        central, {QStringLiteral("keep"), QStringLiteral("replace"), QStringLiteral("add"), QStringLiteral("remove")},
        QStringLiteral("keep"));
    tags = new QLineEdit(central);
    tags_row->addWidget(tag_mode);
    tags_row->addWidget(tags, 1);
    grid->addLayout(tags_row, row++, 1);
    grid->addWidget(grey(QStringLiteral("Classifier codes: ") + active_tag_codes(classifiers.tags), central), row++, 1);
    layout->addLayout(grid);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto *apply = new QPushButton(QStringLiteral("Apply"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    bottom->addWidget(apply);
    bottom->addWidget(cancel_button);
    layout->addLayout(bottom);
    connect(apply, &QPushButton::clicked, this, [this] { _apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    connect(rating, &QLineEdit::textChanged, this, [this] { rating_changed(); });
    // Picking a rank or group also ticks the Rating box, so the choice is not left out when
    // applying. Typing in the rating field does not tick it.
    connect_rating_choices(this, rank, group, groups_, quiet_, [this](int v) {
        update_rating->setChecked(true);
        rating->setText(QString::number(v));
    });
    // Called by hand because the rating text was set before its signal was connected, so nothing
    // has matched the boxes to it yet.
    rating_changed();
    setCentralWidget(central);
    // The size is taken from the finished contents, so this must come after the central widget is
    // set and before resizing is switched off.
    adjustSize();
    set_resizable(false, false);
    center_on_owner();
}

void BulkEditDialog::rating_changed() {
    const RatingDisplay shown = rating_display(rating->text(), rank->currentText(), groups_);
    quiet_ = true;
    rank->setCurrentText(shown.rank);
    if (group->findText(shown.group) < 0) group->addItem(shown.group);
    group->setCurrentText(shown.group);
    quiet_ = false;
}

void BulkEditDialog::_apply() {
    const QString title = QStringLiteral("Bulk Edit");
    const auto warn = [&](const QString &message) { toolkit::dialogs().show_warning(this, title, message); };
    const QString mode = tag_mode->currentText();
    const bool any = update_rating->isChecked() || update_uncertain->isChecked() || update_type->isChecked() ||
                     update_goal->isChecked() || update_status->isChecked() || update_question->isChecked();
    // A tag mode other than "keep" is a change in itself, so tags can be edited with no field
    // ticked.
    if (!any && mode == u"keep") return warn(QStringLiteral("Select at least one field to update."));
    BulkProblemUpdate u;
    // The rating is checked only when it will be used: "abc" in an unticked field does not block
    // the update, and u.rating then keeps its default.
    if (update_rating->isChecked()) {
        try {
            u.rating = checked_rating(rating->text());
        } catch (const std::exception &e) {
            return warn(QString::fromUtf8(e.what()));
        }
    }
    const QString lang = language->text().trimmed().toLower();
    if (update_question->isChecked() && lang.isEmpty()) return warn(QStringLiteral("Question language is required."));
    const QStringList codes = parse_tag_codes(tags->text());
    // Adding or removing needs at least one code. "replace" is not stopped here and goes on with
    // an empty list when the field is blank.
    if ((mode == u"add" || mode == u"remove") && codes.isEmpty())
        return warn(QStringLiteral("Enter one or more tag codes for '%1'.").arg(mode));
    // The values below are filled in whether or not their box is ticked, so whoever applies the
    // update must look at the matching update_ flag before using one.
    u.update_rating = update_rating->isChecked();
    u.update_rating_uncertain = update_uncertain->isChecked();
    u.rating_uncertain = uncertain->isChecked();
    u.update_type = update_type->isChecked();
    // Here a label without a code gives an empty string, not a missing value as in the
    // single-record form.
    u.problem_type = types_.codes.value(type->currentText());
    u.update_goal = update_goal->isChecked();
    u.problem_goal = goals_.codes.value(goal->currentText());
    u.update_status = update_status->isChecked();
    u.quality_status = status->currentText();
    u.update_question = update_question->isChecked();
    u.question_language = lang;
    // An empty question passes when its box is ticked, which is how the text of that language is
    // cleared, as the form's hint says.
    u.question = question->toPlainText().trimmed();
    u.tag_mode = mode;
    u.tag_codes = codes;
    result_ = u;
    destroy_window();
}

void BulkEditDialog::cancel() {
    // With no result, bulk_edit_selected returns 0 without calling the repository.
    result_.reset();
    destroy_window();
}

} // namespace eklo::problems
