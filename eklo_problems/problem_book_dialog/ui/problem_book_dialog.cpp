/*
 * Builds the window in which a problem book is put together: an ordered list of problem ids plus
 * the options for language, layout and answers. Controls are created from draft keys and kept in
 * one map, so reading, saving and loading a draft are loops over that map. List buttons change
 * list_ first and then redraw the list box from it, which also reports the new ids to the draft
 * callback. Answer choices live in list_ too, since no control shows them. Size measurement runs
 * on a worker thread and comes back through _measurement_finished; while it runs, closing is
 * refused.
 */
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"

#include "eklo_book/problem_book/problem_book_plan.h"
#include "eklo_book/problem_book/problem_snapshots.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/host_hooks.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_problems/problem_book_dialog/ui/problem_answers_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

namespace eklo::problems::problem_book {

namespace {

// The label in front of a control (check boxes carry theirs).
const QMap<QString, QString> &control_labels() {
    // Built once, on first use. A key that is not in the map gives an empty label through value(),
    // which is how the paired size boxes and the second language do without one here.
    static const QMap<QString, QString> labels{
        {"title", "Title:"},
        {"author", "Author / compiler:"},
        {"language", "Language:"},
        {"source_language", "Source text language:"},
        {"machine_translate", "Translate missing source text into book language"},
        {"bilingual", "Bilingual book"},
        {"secondary_title", "Second-language title (optional):"},
        {"pdf_font_family", "PDF font:"},
        {"preface_enabled", "Preface"},
        {"author_page_enabled", "From the author"},
        {"pad_for_booklet", "Pad booklet to 4 pages"},
        {"page_format", "Logical page:"},
        {"start_number", "First problem number:"},
        {"answer_placement", "Answer order:"},
        {"task_diagram_area", "Problem diagrams:"},
        {"solution_diagram_area", "Answer diagrams:"},
        {"show_content_frames", "Frames around diagram and text blocks"},
        {"problem_template", "Problem template:"},
        {"answer_template", "Answer template:"},
        {"solution_policy", "Answers:"},
        {"fixed_solutions", "Count per problem:"},
        {"include_questions", "Print problem question when available"},
        {"prefer_commented_correct_answer", "Prefer branch commented as Correct for Answer 1"},
        {"sort_field", "Sort by:"},
        {"output_dir", "Output folder:"},
    };
    return labels;
}

// The type of the widget decides how it is read. A combo box gives its visible text, not a code,
// so callers that compare codes first convert it, for example with area_code. Any other widget
// gives an invalid QVariant.
QVariant control_value(QWidget *w) {
    if (auto *e = qobject_cast<QLineEdit *>(w)) return e->text();
    if (auto *c = qobject_cast<QComboBox *>(w)) return c->currentText();
    if (auto *b = qobject_cast<QCheckBox *>(w)) return b->isChecked();
    if (auto *s = qobject_cast<QSpinBox *>(w)) return s->value();
    return {};
}

// Qt limits what gets through: a spin box clamps to its range, and a combo box that is not
// editable keeps its current choice when the text is not in its list. A missing value empties a
// line edit, unticks a check box and sets a spin box to 0 or the nearest allowed number.
void set_control_value(QWidget *w, const QVariant &v) {
    if (auto *e = qobject_cast<QLineEdit *>(w)) e->setText(v.toString());
    else if (auto *c = qobject_cast<QComboBox *>(w)) c->setCurrentText(v.toString());
    else if (auto *b = qobject_cast<QCheckBox *>(w)) b->setChecked(v.toBool());
    else if (auto *s = qobject_cast<QSpinBox *>(w)) s->setValue(v.toInt());
}

// Caps the list so that a message stays readable: with 35 ids and shown = 20 the first 20 are
// returned, in their given order.
QStringList ids_text(const QList<qint64> &ids, int shown) {
    QStringList out;
    for (qsizetype i = 0; i < ids.size() && i < shown; ++i) out << QString::number(ids[i]);
    return out;
}

} // namespace

ProblemBookDialog::ProblemBookDialog(QWidget *parent, UnifiedProblemsRepository *repository,
                                     const QVariantList &problem_ids, ProblemBookDialogArgs args)
    : toolkit::TopWindow(parent), repository_(repository), args_(std::move(args)) {
    // Values that are not whole numbers are dropped, and a repeated id keeps its first place: "7",
    // "x", "7", "3" becomes 7, 3. Rows of the list box are later used as indexes into this list,
    // so the two must stay in step.
    for (const QVariant &v : problem_ids) {
        bool ok = false;
        const qint64 id = v.toLongLong(&ok);
        if (ok && !list_.problem_ids.contains(id)) list_.problem_ids << id;
    }
    // Set before _window_title() is called below, because the title shows the draft name.
    draft_name_ = args_.draft_name;
    draft_names_ = QSet<QString>(args_.draft_names.begin(), args_.draft_names.end());
    setWindowTitle(_window_title());
    const QSize screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->size() : QSize(640, 480);
    const int sw = std::max(640, screen.width()), sh = std::max(480, screen.height());
    // Leaves a margin around the window on small screens. On 1920 × 1080 the result is the full
    // 900 × 820; on 800 × 600 it is 740 × 500 with a minimum of 680 × 480. The minimum is capped
    // by the size itself, so it can't exceed the window just set.
    const int w = std::min(900, sw - 60), h = std::min(820, sh - 100);
    resize(w, h);
    set_min_size(std::min(680, w), std::min(480, h));
    on_close_request([this] { _close(); });
    build();
    set_status(QStringLiteral("Selected problems: %1").arg(list_.problem_ids.size()));
    // Needs the controls made by build(). The two calls after it set the enabled states
    // explicitly, because Qt sends no change signal when a control already holds the value it is
    // given, or when there is no draft to apply. The final refresh fills the list and makes the
    // first on_draft_change call.
    _apply_draft_settings(args_.draft_settings);
    _bilingual_changed();
    _solution_policy_changed();
    _refresh_listbox();
}

// Turns the wheel into scrolling of the options pane wherever the pointer is in this window, so
// that rolling over a spin box or combo box does not change its value. The same holds over the
// problem list.
bool ProblemBookDialog::eventFilter(QObject *watched, QEvent *event) {
    const auto *widget = qobject_cast<QWidget *>(watched);
    // An open list of a choice box is a window of its own: its wheel stays its own.
    if (event->type() != QEvent::Wheel || !options_area_ || !widget || widget->window() != this)
        return TopWindow::eventFilter(watched, event);
    // One single step per event, whatever the size of the delta; a positive delta moves up. The
    // scroll bar clamps at both ends by itself.
    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (delta != 0) {
        QScrollBar *bar = options_area_->verticalScrollBar();
        bar->setValue(bar->value() + (delta > 0 ? -bar->singleStep() : bar->singleStep()));
    }
    // Swallowed even when the vertical delta is 0, as with a sideways wheel; otherwise the control
    // under the pointer would still receive the event.
    return true;
}

QString ProblemBookDialog::_window_title() const {
    return draft_name_ ? QStringLiteral("Create Problem Book - Draft: %1").arg(*draft_name_)
                       : QStringLiteral("Create Problem Book");
}

// Chooses the widget from the draft description of the key, in this order: a number range gives a
// spin box, a boolean default a check box, a list of choices a combo box, and anything else a line
// edit. A new option therefore gets its control type from the draft settings, not from here.
QWidget *ProblemBookDialog::make_control(const QString &key, QWidget *parent) {
    const QVariant fallback = default_draft_settings().value(key);
    QWidget *w = nullptr;
    if (const auto range = draft_number_range(key)) {
        auto *s = new QSpinBox(parent);
        s->setRange(range->first, range->second);
        w = s;
    } else if (fallback.typeId() == QMetaType::Bool) {
        w = new QCheckBox(control_labels().value(key), parent);
    } else if (const QStringList choices = draft_choices_for(key); !choices.isEmpty()) {
        auto *c = new QComboBox(parent);
        c->addItems(choices);
        w = c;
    } else {
        w = new QLineEdit(parent);
    }
    // Comes after the range or the choices are in place: a new spin box accepts only 0 to 99 and
    // an empty combo box has nothing to select, so an earlier default could be lost.
    set_control_value(w, fallback);
    // Registration is what makes the option part of a draft. _draft_settings reads every entry of
    // this map, and _apply_draft_settings looks up each draft option key in it, so such a key
    // needs a control.
    controls_[key] = w;
    return w;
}

// Order matters here: first all controls and buttons, then the event filters, then the signal
// connections, which look the widgets up by key or caption.
void ProblemBookDialog::build() {
    auto *body = new QWidget(this);
    auto *outer = new QVBoxLayout(body);
    auto *scroll = new QScrollArea(body);
    options_area_ = scroll;
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    // A check box already shows its text, so it gets an empty label and still lines up with the
    // fields of the other rows.
    const auto row = [this](QFormLayout *form, const QString &key, QWidget *parent) {
        QWidget *w = make_control(key, parent);
        if (qobject_cast<QCheckBox *>(w)) form->addRow(QString(), w);
        else form->addRow(control_labels().value(key), w);
        return w;
    };
    // Puts two number controls in one form row, such as 10 × 10. Each is still registered under
    // its own key, so drafts store the two numbers separately.
    const auto pair_row = [this](QFormLayout *form, const QString &label, const QString &a, const QString &b,
                                 QWidget *parent) {
        auto *box = new QWidget(parent);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(make_control(a, box));
        h->addWidget(new QLabel(QStringLiteral("×"), box));
        h->addWidget(make_control(b, box));
        h->addStretch(1);
        form->addRow(label, box);
    };

    auto *book = new QGroupBox(QStringLiteral("Book"), inner);
    auto *bf = new QFormLayout(book);
    row(bf, "title", book);
    row(bf, "author", book);
    row(bf, "language", book);
    row(bf, "bilingual", book);
    // Stands unlabelled right below the bilingual check box, which switches it on and off in
    // _bilingual_changed.
    bf->addRow(QString(), make_control("secondary_language", book));
    row(bf, "source_language", book);
    row(bf, "machine_translate", book);
    row(bf, "secondary_title", book);
    row(bf, "pdf_font_family", book);
    auto *extra = new QWidget(book);
    auto *eh = new QHBoxLayout(extra);
    eh->setContentsMargins(0, 0, 0, 0);
    for (const char *key : {"preface_enabled", "author_page_enabled", "pad_for_booklet"}) {
        eh->addWidget(make_control(key, extra));
    }
    eh->addStretch(1);
    bf->addRow(QStringLiteral("Additional editable pages:"), extra);
    v->addWidget(book);

    auto *layout = new QGroupBox(QStringLiteral("Monochrome page layout"), inner);
    auto *lf = new QFormLayout(layout);
    row(lf, "page_format", layout);
    pair_row(lf, QStringLiteral("Problems (rows × columns):"), "task_rows", "task_columns", layout);
    row(lf, "start_number", layout);
    row(lf, "answer_placement", layout);
    pair_row(lf, QStringLiteral("Solutions (rows × columns):"), "solution_rows", "solution_columns", layout);
    row(lf, "task_diagram_area", layout);
    pair_row(lf, QStringLiteral("Size (width × height):"), "task_diagram_width", "task_diagram_height", layout);
    row(lf, "solution_diagram_area", layout);
    pair_row(lf, QStringLiteral("Default size:"), "solution_diagram_width", "solution_diagram_height", layout);
    auto *note = new QLabel(
        QStringLiteral("Defaults: problems 10 × 10; answers 8 × 8. Individual answers can be expanded separately."),
        layout);
    note->setStyleSheet("color: #555555");
    lf->addRow(note);
    row(lf, "show_content_frames", layout);
    row(lf, "problem_template", layout);
    row(lf, "answer_template", layout);
    v->addWidget(layout);

    auto *solutions = new QGroupBox(QStringLiteral("Solutions"), inner);
    auto *sf = new QFormLayout(solutions);
    row(sf, "solution_policy", solutions);
    row(sf, "fixed_solutions", solutions);
    auto *policy_note = new QLabel(QStringLiteral("Variable count: only the Correct branch (Var 1 if unmarked). Fixed "
                                                  "count: Correct first, then Var 2 when Correct is Var 1, otherwise "
                                                  "Var 1."),
                                   solutions);
    policy_note->setWordWrap(true);
    sf->addRow(policy_note);
    row(sf, "include_questions", solutions);
    row(sf, "prefer_commented_correct_answer", solutions);
    v->addWidget(solutions);

    auto *order = new QGroupBox(QStringLiteral("Problem order"), inner);
    auto *ov = new QVBoxLayout(order);
    auto *sort_bar = new QHBoxLayout;
    sort_bar->addWidget(new QLabel(QStringLiteral("Sort by:"), order));
    sort_bar->addWidget(make_control("sort_field", order));
    sort_bar->addWidget(make_control("sort_direction", order));
    auto *apply_sort = new QPushButton(QStringLiteral("Apply Sort"), order);
    // Buttons are stored under their visible caption. Changing a caption means changing it in the
    // on() calls below as well, and in the methods that enable or disable the button.
    buttons_["Apply Sort"] = apply_sort;
    sort_bar->addWidget(apply_sort);
    auto *sort_note = new QLabel(QStringLiteral("Rating: ascending = easier → harder"), order);
    sort_note->setStyleSheet("color: #555555");
    sort_bar->addWidget(sort_note);
    sort_bar->addStretch(1);
    ov->addLayout(sort_bar);
    auto *list_row = new QHBoxLayout;
    listbox_ = new QListWidget(order);
    listbox_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listbox_->setMinimumHeight(220);
    list_row->addWidget(listbox_, 1);
    auto *column = new QVBoxLayout;
    for (const char *label : {"Add...", "Save Draft", "Measure Size...", "Answers...", "Top", "Up", "Down", "Bottom",
                              "Move to...", "Remove", "Clear list", "", "Preview", "Details", "Edit SGF"}) {
        // The empty entry in the caption list stands for a separating line; it makes no button and
        // is not registered.
        if (!*label) {
            auto *line = new QFrame(order);
            line->setFrameShape(QFrame::HLine);
            column->addWidget(line);
            continue;
        }
        auto *b = new QPushButton(QString::fromUtf8(label), order);
        buttons_[QString::fromUtf8(label)] = b;
        column->addWidget(b);
    }
    column->addStretch(1);
    list_row->addLayout(column);
    ov->addLayout(list_row);
    v->addWidget(order);

    auto *out = new QWidget(inner);
    auto *oh = new QHBoxLayout(out);
    oh->setContentsMargins(0, 0, 0, 0);
    oh->addWidget(new QLabel(QStringLiteral("Output folder:"), out));
    oh->addWidget(make_control("output_dir", out), 1);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), out);
    buttons_["Browse..."] = browse;
    oh->addWidget(browse);
    v->addWidget(out);
    v->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);

    auto *footer = new QHBoxLayout;
    status_ = new QLabel(body);
    footer->addWidget(status_, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), body);
    auto *generate = new QPushButton(QStringLiteral("Create and open in Zada Du Dava"), body);
    // The check is passed as a function instead of a value read now, so the answer is not fixed
    // while the window is being built.
    toolkit::mark_host_hook(generate, QStringLiteral("Create and open in the book editor"),
                            [] { return problem_book_opener_installed(); });
    buttons_["Cancel"] = cancel;
    buttons_["Create and open in Zada Du Dava"] = generate;
    footer->addWidget(cancel);
    footer->addWidget(generate);
    outer->addLayout(footer);
    installEventFilter(this);
    // findChildren returns the widgets that exist at this moment, at any depth. It has to run
    // after the layout is complete; a control added later would need the filter installed
    // separately, or the wheel would change its value again.
    for (QWidget *child : findChildren<QWidget *>()) child->installEventFilter(this);
    setCentralWidget(body);

    // at() throws for an unknown caption, so a mismatch between a button and its handler shows up
    // as soon as the window is built and not as a button that does nothing.
    const auto on = [this](const QString &label, auto fn) {
        connect(buttons_.at(label), &QPushButton::clicked, this, fn);
    };
    on("Apply Sort", [this] { _sort_problems(); });
    on("Save Draft", [this] { _save_draft(); });
    on("Measure Size...", [this] { _measure_problem_sizes(); });
    on("Top", [this] { _move_to_edge(true); });
    on("Up", [this] { _move(-1); });
    on("Down", [this] { _move(1); });
    on("Bottom", [this] { _move_to_edge(false); });
    on("Move to...", [this] { _move_to_position(); });
    on("Remove", [this] { _remove(); });
    on("Clear list", [this] { _clear_list(); });
    on("Cancel", [this] { _close(); });
    on("Add...", [this] { _open_picker(); });
    // one_entry warns and returns false unless exactly one row is selected, so front() is not
    // reached with an empty selection. Preview, Details and Edit SGF use the same guard.
    on("Answers...", [this] {
        if (one_entry(QStringLiteral("Answers"))) _choose_answers(list_.problem_ids[selected_positions().front()]);
    });
    on("Preview", [this] {
        if (one_entry(QStringLiteral("Preview"))) _show_preview(list_.problem_ids[selected_positions().front()]);
    });
    on("Details", [this] {
        if (one_entry(QStringLiteral("Details"))) _show_details(list_.problem_ids[selected_positions().front()]);
    });
    on("Edit SGF", [this] {
        if (one_entry(QStringLiteral("Edit SGF"))) {
            _open_problem_in_editor(this, repository_, list_.problem_ids[selected_positions().front()]);
        }
    });
    // Fires for selection changes made by the user. Those made while the list is rebuilt are
    // blocked in _refresh_listbox.
    connect(listbox_, &QListWidget::itemSelectionChanged, this, [this] { _schedule_preview(); });
    on("Create and open in Zada Du Dava", [this] { _generate(); });
    on("Browse...", [this] {
        auto *entry = static_cast<QLineEdit *>(controls_.at("output_dir"));
        // Starts in the folder already entered, or in the current directory when the field is
        // empty. An empty answer leaves the field as it was.
        const QString chosen = toolkit::dialogs().ask_directory(
            this, QStringLiteral("Output folder"), entry->text().isEmpty() ? QDir::currentPath() : entry->text());
        if (!chosen.isEmpty()) entry->setText(chosen);
    });
    // activated is sent only when the user picks an entry, not when code sets one. Loading a draft
    // therefore keeps its saved grid and diagram sizes; with currentTextChanged they would be
    // overwritten by the defaults of the format or area.
    connect(static_cast<QComboBox *>(controls_.at("page_format")), &QComboBox::activated, this,
            [this] { _format_changed(); });
    connect(static_cast<QComboBox *>(controls_.at("task_diagram_area")), &QComboBox::activated, this,
            [this] { _diagram_area_changed(true); });
    connect(static_cast<QComboBox *>(controls_.at("solution_diagram_area")), &QComboBox::activated, this,
            [this] { _diagram_area_changed(false); });
    // toggled and, for the answer policy, currentTextChanged also fire when code changes the
    // value. That is wanted here, because the enabled states must follow a loaded draft too.
    connect(static_cast<QCheckBox *>(controls_.at("bilingual")), &QCheckBox::toggled, this,
            [this] { _bilingual_changed(); });
    connect(static_cast<QComboBox *>(controls_.at("solution_policy")), &QComboBox::currentTextChanged, this,
            [this] { _solution_policy_changed(); });
    // The numbers shown in the list depend on this value, so it is redrawn on every edit with the
    // same rows selected. While a draft is being applied this is skipped: a redraw would also call
    // on_draft_change halfway through loading.
    connect(static_cast<QSpinBox *>(controls_.at("start_number")), &QSpinBox::textChanged, this, [this] {
        if (!applying_) _refresh_listbox(selected_positions());
    });
}

void ProblemBookDialog::_open_picker() {
    // The picker keeps the callback, so it holds a guarded pointer: if this dialog is gone when
    // ids arrive, they are dropped and no deleted object is used.
    QPointer<ProblemBookDialog> self(this);
    picker_ = new ProblemBookPicker(this, repository_, [self](const QList<qint64> &ids) {
        if (self) self->add_problem_ids(ids);
    });
    picker_->show_modal();
}

// Delays the preview by 80 ms and restarts the wait on each change, so moving quickly through the
// list loads only the row where the user stops. A preview_timer_ of 0 means that nothing is
// pending.
void ProblemBookDialog::_schedule_preview() {
    if (preview_timer_) toolkit::scheduler().cancel(preview_timer_);
    preview_timer_ = after(80, [this] {
        preview_timer_ = 0;
        // The selection is read again when the timer fires, since the list may have changed during
        // the wait. With no row or several rows selected, the preview stays as it is.
        const QList<int> selected = selected_positions();
        if (selected.size() == 1) _show_preview(list_.problem_ids[selected.front()]);
    });
}

void ProblemBookDialog::_show_preview(qint64 problem_id) {
    // One preview window is reused for all problems. A new one is made only the first time or
    // after the user has closed the old one.
    if (preview_ && !preview_->is_destroyed()) {
        preview_->update_problem(problem_id);
    } else {
        preview_ = new ProblemDiagramPreview(this, repository_, problem_id);
        preview_->show();
    }
    preview_->raise();
}

// Lets the user pick the answers of one problem and takes over the result only when the dialog
// returns one. A failed read, an unknown id and an SGF whose answers can't be listed each end in a
// message, with list_ unchanged.
void ProblemBookDialog::_choose_answers(qint64 problem_id) {
    std::optional<ProblemRecord> record;
    try {
        record = repository_->get_problem(problem_id);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Answers"), QString::fromUtf8(e.what()));
        return;
    }
    if (!record) {
        toolkit::dialogs().show_error(this, QStringLiteral("Answers"),
                                      QStringLiteral("Problem #%1 was not found.").arg(problem_id));
        return;
    }
    std::optional<AnswersResult> result;
    try {
        // A fresh copy of the options: a cancelled dialog changes nothing.
        book::problem_book::ProblemSnapshot snapshot;
        snapshot.problem_id = problem_id;
        snapshot.canonical_sgf = record->value(QStringLiteral("canonical_sgf")).toString();
        snapshot.tree_sha256 = record->value(QStringLiteral("tree_sha256")).toString();
        // Inside the try because the constructor itself throws when the answers cannot be listed.
        // The options come from the controls as they stand now, including changes that have not
        // been saved yet.
        auto *dialog = new ProblemAnswersDialog(this, snapshot, book_options_from_record(_draft_settings()));
        result = toolkit::ask_modal(dialog);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Answers"), e.message());
        return;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Answers"), QString::fromUtf8(e.what()));
        return;
    }
    if (!result) return;
    list_.selected_solution_variations[problem_id] = result->first;
    // The result replaces all overrides of this problem, so the old ones go first; otherwise an
    // area reset in the dialog would survive. The colon is part of the prefix so that problem 12
    // matches "12:1" but not "123:1".
    const QString prefix = QString::number(problem_id) + QLatin1Char(':');
    for (auto it = list_.solution_viewport_overrides.begin(); it != list_.solution_viewport_overrides.end();) {
        it = it.key().startsWith(prefix) ? list_.solution_viewport_overrides.erase(it) : std::next(it);
    }
    for (auto it = result->second.begin(); it != result->second.end(); ++it) {
        list_.solution_viewport_overrides[it.key()] = it.value();
    }
    // Keeps the edited problem selected. If its id is no longer in the list, indexOf gives -1,
    // which _refresh_listbox ignores.
    _refresh_listbox({int(list_.problem_ids.indexOf(problem_id))});
}

void ProblemBookDialog::_show_details(qint64 problem_id) {
    const auto record = repository_->get_problem(problem_id);
    if (!record) {
        toolkit::dialogs().show_error(this, QStringLiteral("Details"),
                                      QStringLiteral("Problem #%1 was not found.").arg(problem_id));
        return;
    }
    show_problem_details(this, *record);
}

void ProblemBookDialog::set_status(const QString &text) {
    if (status_) status_->setText(text);
}

// Guard for the actions that work on a single problem; title names the action in the warning.
bool ProblemBookDialog::one_entry(const QString &title) {
    if (selected_positions().size() == 1) return true;
    toolkit::dialogs().show_warning(this, title, QStringLiteral("Select exactly one problem in the book list."));
    return false;
}

// Gathers the current state for saving or for the answers dialog: the draft last applied, combined
// with the values now in the controls. Answer numbers and overrides are then taken from list_,
// where _choose_answers puts them. Neither draft_ nor the controls are changed.
DraftSettings ProblemBookDialog::_draft_settings() const {
    QVariantMap shown;
    for (const auto &[key, w] : controls_) shown[key] = control_value(w);
    DraftSettings record = apply_draft_record(draft_, shown).values;
    record.selected_solution_variations = list_.selected_solution_variations;
    record.solution_viewport_overrides = list_.solution_viewport_overrides;
    return record;
}

// Without a record the defaults set by make_control stay. The problem ids are not part of this
// step; they come through the constructor.
void ProblemBookDialog::_apply_draft_settings(const std::optional<DraftSettings> &record) {
    if (!record) return;
    draft_ = *record;
    const QVariantMap values = record->to_json();
    // Held during the loop so that setting start_number does not redraw the list and report a
    // change while only some of the options are loaded.
    applying_ = true;
    for (const QString &key : DRAFT_OPTION_KEYS()) set_control_value(controls_.at(key), values.value(key));
    applying_ = false;
    list_.selected_solution_variations = record->selected_solution_variations;
    list_.solution_viewport_overrides = record->solution_viewport_overrides;
}

void ProblemBookDialog::_format_changed() {
    const auto grids = default_grids(static_cast<QComboBox *>(controls_.at("page_format"))->currentText());
    // The order must match that of default_grids: rows and columns for problems, then rows and
    // columns for solutions.
    const char *keys[] = {"task_rows", "task_columns", "solution_rows", "solution_columns"};
    for (int i = 0; i < 4; ++i) static_cast<QSpinBox *>(controls_.at(keys[i]))->setValue(grids[i]);
}

// Sets the usual size for the chosen area and locks what the area fixes. For answers, "corner"
// gives 8 × 8 with both numbers editable, "side" gives 19 × 8 with only the height editable, and a
// full board 19 × 19 with neither. Problems use 10 in place of 8.
void ProblemBookDialog::_diagram_area_changed(bool task) {
    const QString prefix = task ? QStringLiteral("task_diagram_") : QStringLiteral("solution_diagram_");
    const int corner = task ? 10 : 8;
    auto *width = static_cast<QSpinBox *>(controls_.at(prefix + "width"));
    auto *height = static_cast<QSpinBox *>(controls_.at(prefix + "height"));
    const QString area = area_code(static_cast<QComboBox *>(controls_.at(prefix + "area"))->currentText());
    if (area == QLatin1String("corner")) {
        width->setValue(corner);
        height->setValue(corner);
    } else if (area == QLatin1String("side")) {
        width->setValue(19);
        height->setValue(corner);
    } else {
        width->setValue(19);
        height->setValue(19);
    }
    width->setEnabled(area == QLatin1String("corner"));
    height->setEnabled(area != QLatin1String("full_board"));
}

// Only switches the two fields on or off. Their contents are kept and still go into the draft, so
// unticking the box and ticking it again loses nothing.
void ProblemBookDialog::_bilingual_changed() {
    const bool on = static_cast<QCheckBox *>(controls_.at("bilingual"))->isChecked();
    controls_.at("secondary_language")->setEnabled(on);
    controls_.at("secondary_title")->setEnabled(on);
}

// A fixed count needs the number field and a manual selection needs the Answers... button; under
// any other policy both are disabled. Answers chosen earlier remain in list_ when the policy
// changes.
void ProblemBookDialog::_solution_policy_changed() {
    auto *policy = static_cast<QComboBox *>(controls_.at("solution_policy"));
    const QString code = solution_policy_code(policy->currentText());
    controls_.at("fixed_solutions")->setEnabled(code == QLatin1String("fixed"));
    buttons_.at("Answers...")->setEnabled(code == QLatin1String("selected"));
}

// Walks the rows from top to bottom, so the positions are ascending whatever order the user
// clicked them in, and front() is the topmost one.
QList<int> ProblemBookDialog::selected_positions() const {
    QList<int> out;
    for (int i = 0; i < listbox_->count(); ++i) {
        if (listbox_->item(i)->isSelected()) out << i;
    }
    return out;
}

// Redraws the list from list_ and selects the given rows, which are positions in the new order.
// Call it after every change to list_. Positions outside the list are skipped.
void ProblemBookDialog::_refresh_listbox(const QList<int> &select) {
    // Clearing and selecting would otherwise send itemSelectionChanged and schedule a preview on
    // each redraw.
    const QSignalBlocker block(listbox_);
    listbox_->clear();
    const auto *start = static_cast<QSpinBox *>(controls_.at("start_number"));
    listbox_->addItems(list_.lines(first_problem_number(start->text())));
    for (int p : select) {
        if (p >= 0 && p < listbox_->count()) listbox_->item(p)->setSelected(true);
    }
    // Overwrites the status line, so a method with a message of its own has to set it after the
    // refresh.
    set_status(QStringLiteral("Selected problems: %1").arg(list_.problem_ids.size()));
    // Called on every redraw, even when only the numbering or the selection changed, so the
    // receiver can't take a call as proof of a different list.
    if (args_.on_draft_change) args_.on_draft_change(list_.problem_ids);
}

void ProblemBookDialog::_move(int direction) {
    const QList<int> selected = selected_positions();
    if (selected.isEmpty()) return;
    // list_.move runs first and returns the new positions. Selecting those lets the user press Up
    // or Down repeatedly on the same problems.
    _refresh_listbox(list_.move(selected, direction));
}

void ProblemBookDialog::_move_to_edge(bool top) {
    const QList<int> selected = selected_positions();
    if (selected.isEmpty()) return;
    _refresh_listbox(list_.move_to_edge(selected, top));
}

void ProblemBookDialog::_move_to_position() {
    const QList<int> selected = selected_positions();
    if (selected.size() != 1) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Move Problem"),
                                        QStringLiteral("Select exactly one problem to move."));
        return;
    }
    const int count = int(list_.problem_ids.size());
    // The user sees positions from 1 while rows count from 0, so row 4 is offered as 5. The answer
    // is handed on in its 1-based form, next to the 0-based row. count is at least 1 here because
    // one row is selected.
    const auto position = toolkit::dialogs().ask_integer(this, QStringLiteral("Move Problem"),
                                                         QStringLiteral("New position (1-%1):").arg(count),
                                                         selected.front() + 1, 1, count);
    if (!position) return;
    _refresh_listbox({list_.move_to_position(selected.front(), *position)});
}

void ProblemBookDialog::_remove() {
    list_.remove(selected_positions());
    _refresh_listbox();
}

void ProblemBookDialog::_clear_list() {
    // Asks only when there is something to lose; an empty list is cleared without a question.
    if (!list_.problem_ids.isEmpty() &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Clear Problem List"),
                                       QStringLiteral("Remove every problem from the saved draft list?"))) {
        return;
    }
    list_.clear();
    _refresh_listbox();
}

void ProblemBookDialog::add_problem_ids(const QList<qint64> &problem_ids) {
    // Holds the positions of the entries that were really added, which are then selected. The rest
    // of the input counts as duplicates: 5 ids of which 2 are already listed give "added: 3;
    // duplicates skipped: 2".
    const QList<int> added = list_.add(problem_ids);
    _refresh_listbox(added);
    set_status(QStringLiteral("Selected problems: %1; added: %2; duplicates skipped: %3")
                   .arg(list_.problem_ids.size())
                   .arg(added.size())
                   .arg(problem_ids.size() - added.size()));
}

void ProblemBookDialog::_sort_problems() {
    if (list_.problem_ids.size() < 2) return;
    const QString label = static_cast<QComboBox *>(controls_.at("sort_field"))->currentText();
    const QString direction = static_cast<QComboBox *>(controls_.at("sort_direction"))->currentText();
    try {
        const QList<QVariantMap> rows = repository_->get_problem_sort_rows(list_.problem_ids);
        // The list is assigned only once the rows have been read and sorted, so an error in either
        // step leaves the old order in place. Any direction text other than "Descending" sorts
        // ascending.
        list_.problem_ids = sort_problem_ids(list_.problem_ids, rows, sort_field_for_label(label),
                                             direction == QLatin1String("Descending"));
        // No rows are selected again, because the old positions now point to other problems.
        _refresh_listbox();
        set_status(QStringLiteral("Sorted %1 problems by %2 (%3).")
                       .arg(list_.problem_ids.size())
                       .arg(label, direction.toLower()));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Sort Problems"),
                                      QStringLiteral("Could not sort the Draft:\n%1").arg(QString::fromUtf8(e.what())));
    }
}

void ProblemBookDialog::_measure_problem_sizes() {
    // Only one background job at a time. measuring_ also makes _close refuse, so the window stays
    // open for the callbacks, which use it.
    if (measuring_ || working_) return;
    if (list_.problem_ids.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Measure Diagram Size"),
                                        QStringLiteral("The Draft is empty."));
        return;
    }
    const QString area = area_code_for_label(
        static_cast<QComboBox *>(controls_.at("task_diagram_area"))->currentText());
    measuring_ = true;
    buttons_.at("Measure Size...")->setEnabled(false);
    set_status(QStringLiteral("Measuring %1 initial positions...").arg(list_.problem_ids.size()));
    // The worker opens a connection of its own: a database connection belongs to its thread.
    const book::PostgresParams params = repository_->conn_params();
    const UnifiedProblemsSchemas schemas = repository_->schemas();
    // The parameters, schemas, ids and area are copied before the worker starts, so its function
    // touches neither this window nor repository_. Edits made to the list in the meantime do not
    // affect the ids being measured.
    const QList<qint64> ids = list_.problem_ids;
    core::run_in_worker(
        this,
        [params, schemas, ids, area] {
            UnifiedProblemsRepository repo(params, schemas);
            // Keyed by id, so the order in which the database returns the rows does not matter.
            // Rows without a readable id are left out and then count as missing below.
            QHash<qint64, QVariantMap> rows;
            for (const QVariantMap &row : repo.get_problem_diagram_rows(ids)) {
                bool ok = false;
                const qint64 id = row.value("problem_id").toLongLong(&ok);
                if (ok && !row.isEmpty()) rows.insert(id, row);
            }
            // Closed before the SGFs are evaluated, so the connection is not held during the
            // calculation.
            repo.close();
            QList<qint64> missing;
            for (qint64 id : ids) {
                if (!rows.contains(id)) missing << id;
            }
            // A single missing problem stops the whole measurement, since a maximum over the rest
            // could be too small. The exception arrives in the error callback as a core::Error,
            // and its message names at most 20 ids.
            if (!missing.isEmpty()) {
                throw core::KeyError(
                    QStringLiteral("Problems not found: %1").arg(ids_text(missing, 20).join(QStringLiteral(", "))));
            }
            std::vector<book::problem_book::ProblemSnapshot> snapshots;
            // Goes through ids and not the hash, so the snapshots follow the order of the book.
            // Every rows[id] finds an entry here, because missing was empty.
            for (qint64 id : ids) {
                book::problem_book::ProblemSnapshot s;
                s.problem_id = id;
                s.canonical_sgf = rows[id].value("canonical_sgf").toString();
                s.tree_sha256 = rows[id].value("tree_sha256").toString();
                snapshots.push_back(std::move(s));
            }
            return book::problem_book::maximum_task_diagram_size(snapshots, area);
        },
        [this](QJsonObject result) { _measurement_finished(result, {}); },
        [this](const core::Error &e) { _measurement_finished(std::nullopt, e.message()); });
}

// Ends both outcomes of the measurement; an empty result means failure, with error as its text.
// The flag and the button are reset first, so the window can be closed and measured again
// whichever branch follows.
void ProblemBookDialog::_measurement_finished(const std::optional<QJsonObject> &result, const QString &error) {
    measuring_ = false;
    buttons_.at("Measure Size...")->setEnabled(true);
    if (!result) {
        set_status(QStringLiteral("Diagram measurement failed."));
        toolkit::dialogs().show_error(this, QStringLiteral("Measure Diagram Size"), error);
        return;
    }
    const int w = result->value("width").toInt(), h = result->value("height").toInt();
    // The measured size goes into the controls only after a yes. Otherwise it is just shown in the
    // status line and the current size stays.
    if (toolkit::dialogs().ask_yes_no(this, QStringLiteral("Measure Diagram Size"),
                                      measurement_question(int(list_.problem_ids.size()), *result))) {
        static_cast<QSpinBox *>(controls_.at("task_diagram_width"))->setValue(w);
        static_cast<QSpinBox *>(controls_.at("task_diagram_height"))->setValue(h);
        set_status(QStringLiteral("Problem diagram size set to %1 × %2.").arg(w).arg(h));
    } else {
        set_status(QStringLiteral("Measured problem diagram size: %1 × %2.").arg(w).arg(h));
    }
}

void ProblemBookDialog::_save_draft() {
    if (!args_.on_save_draft) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Save Draft"),
                                        QStringLiteral("Draft storage is unavailable in this window."));
        return;
    }
    const QString title = static_cast<QLineEdit *>(controls_.at("title"))->text().trimmed();
    // Suggests the name of the open draft, then the book title, then a general name. Blanks around
    // the title are removed first, so a title of spaces counts as none.
    const QString initial = draft_name_        ? *draft_name_
                            : !title.isEmpty() ? title
                                               : QStringLiteral("Problem Book Draft");
    const auto answer = toolkit::dialogs().ask_string(this, QStringLiteral("Save Draft"), QStringLiteral("Draft name:"),
                                                      initial);
    if (!answer) return;
    const QString name = answer->trimmed();
    if (name.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Save Draft"), QStringLiteral("Draft name is required."));
        return;
    }
    // Asks before replacing another draft, but not when saving the open one again: with "A" open,
    // "A" is saved at once and an existing "B" needs a yes. An unnamed draft compares as an empty
    // string, which can't equal name at this point.
    if (draft_names_.contains(name) && name != draft_name_.value_or(QString()) &&
        !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Save Draft"),
                                       QStringLiteral("Draft '%1' already exists. Replace it?").arg(name))) {
        return;
    }
    args_.on_save_draft(name, list_.problem_ids, _draft_settings());
    // Name, known names and title change only after the callback has returned. If it throws, the
    // window still belongs to the previous draft.
    draft_name_ = name;
    draft_names_.insert(name);
    setWindowTitle(_window_title());
    set_status(QStringLiteral("Draft '%1' saved: %2 problems").arg(name).arg(list_.problem_ids.size()));
}

void ProblemBookDialog::_persist_current_draft() {
    // A draft that was never named is not saved, and there is no prompt for a name.
    if (draft_name_ && args_.on_save_draft) args_.on_save_draft(*draft_name_, list_.problem_ids, _draft_settings());
}

// Used both by the close request and by the Cancel button, so Cancel also saves the changes to a
// named draft instead of discarding them.
void ProblemBookDialog::_close() {
    if (working_ || measuring_) {
        toolkit::dialogs().show_info(this, QStringLiteral("Create Problem Book"),
                                     working_ ? QStringLiteral("Generation is still running.")
                                              : QStringLiteral("Diagram measurement is still running."));
        return;
    }
    // Has to happen before the window is destroyed, since the settings are read from its controls.
    _persist_current_draft();
    // A preview still waiting for its 80 ms would otherwise run after the window has been closed.
    if (preview_timer_) toolkit::scheduler().cancel(preview_timer_);
    preview_timer_ = 0;
    if (preview_ && !preview_->is_destroyed()) preview_->destroy_window();
    destroy_window();
}

ProblemBookDialog *open_problem_book_dialog(QWidget *parent, UnifiedProblemsRepository *repository,
                                            const QVariantList &problem_ids, ProblemBookDialogArgs args) {
    // args is moved into the dialog, so whatever its callbacks refer to must live as long as the
    // dialog. on_draft_change is already called from the constructor, before the caller has the
    // pointer.
    auto *dialog = new ProblemBookDialog(parent, repository, problem_ids, std::move(args));
    dialog->show_modal();
    return dialog;
}

} // namespace eklo::problems::problem_book
