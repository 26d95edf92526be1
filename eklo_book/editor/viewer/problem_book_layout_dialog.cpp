/*
 * Edits one set of book options through three tabs of controls. The constructor fills the controls
 * from the options, and the values flow back into them only in apply(), which then validates and
 * calls the owner's rebuild callback. layout_draft() instead writes the first tab into a copy, so
 * the layout-plan tools can work on unsaved values. Once apply() has locked the save button,
 * rebuild_failed() unlocks it for another try.
 */
#include "eklo_book/editor/viewer/problem_book_layout_dialog.h"

#include "eklo_book/editor/viewer/problem_book_layout_plans.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace eklo::book {

namespace {

const QString TITLE = QStringLiteral("Problem Book Layout");
const QStringList FORMATS = {QStringLiteral("A4"), QStringLiteral("A5"), QStringLiteral("A6"), QStringLiteral("A7")};
const QStringList STYLE_NAMES = {QStringLiteral("Regular"), QStringLiteral("H1"), QStringLiteral("H2"),
                                 QStringLiteral("H3")};

// One side of a grid, 1 to 10. The range comes before the value because a spin box clamps to the
// range it has at that moment: a stored 12 shows as 10, and 10 is what a save writes back.
QSpinBox *grid_box(QWidget *parent, int value) {
    auto *box = new QSpinBox(parent);
    box->setRange(1, 10);
    box->setValue(value);
    return box;
}

// A read-only choice of template display names, the stored id as each entry's data.
QComboBox *template_choice(QWidget *parent, const std::vector<std::pair<QString, QString>> &templates,
                           const QString &current) {
    auto *combo = new QComboBox(parent);
    for (const auto &[id, name] : templates) combo->addItem(name, id);
    // An id that is not in the list gives -1 and falls back to the first entry, whose id then
    // replaces the unknown one at the next save.
    const int index = combo->findData(current);
    combo->setCurrentIndex(index >= 0 ? index : 0);
    return combo;
}

QCheckBox *check(QWidget *parent, const QString &label, bool on) {
    auto *box = new QCheckBox(label, parent);
    box->setChecked(on);
    return box;
}

// Cuts only the end, so leading blank lines and indentation of a page text survive: "  Hi \n\n"
// becomes "  Hi", and a text of nothing but spaces becomes empty.
QString without_trailing_whitespace(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

} // namespace

// The parameters are moved into the members before the body runs, so the tab builders must read
// the members and not the parameters. They also need the options in place, since every control
// takes its first value from them.
ProblemBookLayoutDialog::ProblemBookLayoutDialog(QWidget *owner, qint64 book_id_,
                                                 problem_book::ProblemBookOptions options_, QString output_folder_,
                                                 StartRebuild start_rebuild)
    : toolkit::TopWindow(owner), book_id(book_id_), options(std::move(options_)),
      output_folder(std::move(output_folder_)), start_rebuild_(std::move(start_rebuild)) {
    setWindowTitle(QStringLiteral("Problem Book Layout - Book #%1").arg(book_id));
    resize(650, 650);
    set_min_size(600, 560);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    auto *tabs = new QTabWidget(central);
    tabs->addTab(layout_tab(), QStringLiteral("Layout"));
    // A tab label treats a single ampersand as a shortcut mark, so it is doubled to show one.
    tabs->addTab(styles_tab(), QStringLiteral("Default Text && Styles"));
    tabs->addTab(front_matter_tab(), QStringLiteral("Front Matter"));
    column->addWidget(tabs, 1);
    status = new QLabel(QStringLiteral("Current page texts of the book and the selected answers will be preserved "
                                       "when the PDF is rebuilt."),
                        central);
    status->setStyleSheet(QStringLiteral("color: #555555"));
    status->setWordWrap(true);
    status->setMaximumWidth(560);
    column->addWidget(status);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    save_button = new QPushButton(QStringLiteral("Save and Rebuild"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

// Lays the controls out from top to bottom. The lambdas and the later loops share one row counter,
// so the order of the calls is the order on screen.
QWidget *ProblemBookLayoutDialog::layout_tab() {
    auto *tab = new QWidget;
    auto *grid = new QGridLayout(tab);
    int row = 0;
    const auto add = [&](const QString &label, QWidget *field) {
        grid->addWidget(new QLabel(label, tab), row, 0);
        grid->addWidget(field, row++, 1);
    };
    page_format = new QComboBox(tab);
    page_format->addItems(FORMATS);
    // This choice is not editable, so a stored format outside FORMATS matches nothing and leaves
    // the first entry, A4, selected.
    page_format->setCurrentText(options.page_format);
    add(QStringLiteral("Logical page:"), page_format);
    answer_order = new QComboBox(tab);
    for (const auto &[name, code] : ANSWER_ORDER_CHOICES) answer_order->addItem(name, code);
    // An unknown code gives -1, which the maximum turns into 0, the first answer order.
    answer_order->setCurrentIndex(std::max(0, answer_order->findData(options.answer_placement)));
    add(QStringLiteral("Answer order:"), answer_order);
    // The spin box pointers are taken by reference, so the lambda both creates the boxes and
    // stores them in the dialog's fields. A stored grid of 3 rows and 2 columns shows as 3 × 2.
    const auto grid_pair = [&](const QString &label, QSpinBox *&rows, QSpinBox *&columns, const QString &section) {
        const auto [r, c] = options.grid_for(section);
        auto *pair = new QWidget(tab);
        auto *line = new QHBoxLayout(pair);
        line->setContentsMargins(0, 0, 0, 0);
        rows = grid_box(pair, r);
        columns = grid_box(pair, c);
        line->addWidget(rows);
        line->addWidget(new QLabel(QString::fromUtf8("×"), pair));
        line->addWidget(columns);
        line->addStretch();
        add(label, pair);
    };
    grid_pair(QStringLiteral("Problem grid:"), task_rows, task_columns, QStringLiteral("tasks"));
    grid_pair(QStringLiteral("Answer grid:"), solution_rows, solution_columns, QStringLiteral("solutions"));
    problem_template = template_choice(tab, problem_book::problem_page_templates(), options.problem_page_template);
    add(QStringLiteral("Problem template:"), problem_template);
    answer_template = template_choice(tab, problem_book::answer_page_templates(), options.answer_page_template);
    add(QStringLiteral("Answer template:"), answer_template);
    include_questions = check(tab, QStringLiteral("Print problem question"), options.include_questions);
    show_content_frames = check(tab, QStringLiteral("Frames around diagram and text blocks"),
                                options.show_content_frames);
    prefer_commented_correct = check(tab, QStringLiteral("Prefer SGF branch commented as Correct for Answer 1"),
                                     options.prefer_commented_correct_answer);
    for (QCheckBox *box : {include_questions, show_content_frames, prefer_commented_correct})
        grid->addWidget(box, row++, 0, 1, 2);
    auto *plans = new QHBoxLayout;
    preview_structure = new QPushButton(QStringLiteral("Preview Book Structure..."), tab);
    edit_chapters = new QPushButton(QStringLiteral("Edit Chapters and Sections..."), tab);
    layout_revisions = new QPushButton(QStringLiteral("Layout Revisions..."), tab);
    for (QPushButton *button : {preview_structure, edit_chapters, layout_revisions}) {
        plans->addWidget(button);
        button->setEnabled(false);
    }
    grid->addLayout(plans, row++, 0, 1, 2);
    // The empty row after the last one takes all spare height, which keeps the controls packed at
    // the top when the window grows.
    grid->setRowStretch(row, 1);
    return tab;
}

QWidget *ProblemBookLayoutDialog::styles_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    auto *headings = new QGroupBox(QStringLiteral("Standard diagram headings"), tab);
    auto *form = new QGridLayout(headings);
    const auto entry = [&](int r, const QString &label, const QString &value) {
        form->addWidget(new QLabel(label, headings), r, 0);
        auto *edit = new QLineEdit(value, headings);
        form->addWidget(edit, r, 1);
        return edit;
    };
    standard_question = entry(0, QStringLiteral("Problem question:"), options.standard_problem_question);
    standard_answer_1 = entry(1, QStringLiteral("Answer 1:"), options.standard_answer_1);
    standard_answer_2 = entry(2, QStringLiteral("Answer 2+:"), options.standard_answer_2);
    column->addWidget(headings);
    replace_headings = check(tab, QStringLiteral("Replace an existing diagram heading with the standard heading"),
                             options.replace_existing_headings);
    column->addWidget(replace_headings);
    auto *pdf = new QGroupBox(QStringLiteral("PDF styles"), tab);
    auto *table = new QGridLayout(pdf);
    table->addWidget(new QLabel(QStringLiteral("Style"), pdf), 0, 0);
    table->addWidget(new QLabel(QStringLiteral("Font"), pdf), 0, 1);
    table->addWidget(new QLabel(QStringLiteral("Size, pt"), pdf), 0, 2);
    // Regular, H1, H2, H3: this order has to match STYLE_NAMES here and the targets in apply(),
    // because only the index ties a row of controls to its option fields.
    const std::array<std::pair<const QString *, double>, 4> stored = {{
        {&options.pdf_regular_font_family, options.pdf_regular_size},
        {&options.pdf_h1_font_family, options.pdf_h1_size},
        {&options.pdf_h2_font_family, options.pdf_h2_size},
        {&options.pdf_h3_font_family, options.pdf_h3_size},
    }};
    for (int i = 0; i < 4; ++i) {
        StyleRow style;
        style.font = new QComboBox(pdf);
        style.font->addItems(problem_book::PDF_FONT_FAMILIES);
        const QString own = *stored[size_t(i)].first;
        // An empty family means that the style follows the common font, so that one is shown.
        // Saving writes the shown name into the style's own field, after which it no longer
        // follows the common font.
        style.font->setCurrentText(own.isEmpty() ? options.pdf_font_family : own);
        // The box offers 4 to 36 by halves; a typed size outside them reaches the validation, which
        // names the style.
        style.size = new QDoubleSpinBox(pdf);
        // Sizes keep one decimal: a stored 10.54 shows as 10.5 and is saved as 10.5.
        style.size->setDecimals(1);
        style.size->setRange(0.0, 999.0);
        style.size->setSingleStep(0.5);
        style.size->setValue(stored[size_t(i)].second);
        table->addWidget(new QLabel(STYLE_NAMES[i], pdf), i + 1, 0);
        table->addWidget(style.font, i + 1, 1);
        table->addWidget(style.size, i + 1, 2);
        styles << style;
    }
    column->addWidget(pdf);
    column->addStretch();
    return tab;
}

QWidget *ProblemBookLayoutDialog::front_matter_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    preface_enabled = check(tab, QStringLiteral("Include preface page"), options.preface_enabled);
    author_page_enabled = check(tab, QStringLiteral("Include 'From the author' page"), options.author_page_enabled);
    pad_for_booklet = check(tab, QStringLiteral("Add editable blank pages for booklet"), options.pad_for_booklet);
    for (QCheckBox *box : {preface_enabled, author_page_enabled, pad_for_booklet}) column->addWidget(box);
    auto *pages = new QTabWidget(tab);
    const auto editor = [&](const QString &title, const QString &text) {
        auto *edit = new QPlainTextEdit(text, pages);
        edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        pages->addTab(edit, title);
        return edit;
    };
    // An unset text shows as an empty editor. After apply() the option holds a string even if the
    // editor was left blank, so unset turns into set but empty.
    book_info = editor(QStringLiteral("Book Information (page 2)"), options.book_info_text.value_or(QString()));
    preface = editor(QStringLiteral("Preface"), options.preface_text);
    author_page = editor(QStringLiteral("From the Author"), options.author_page_text);
    column->addWidget(pages, 1);
    return tab;
}

// Shared by apply(), which passes the dialog's own options, and layout_draft(), which passes a
// copy. The choices with separate display names are read through their entry data, so the stored
// value is the code or id and not the visible name.
void ProblemBookLayoutDialog::write_layout_tab(problem_book::ProblemBookOptions &target, bool all_check_boxes) const {
    target.page_format = page_format->currentText();
    target.answer_placement = answer_order->currentData().toString();
    target.task_rows = task_rows->value();
    target.task_columns = task_columns->value();
    target.solution_rows = solution_rows->value();
    target.solution_columns = solution_columns->value();
    target.problem_page_template = problem_template->currentData().toString();
    target.answer_page_template = answer_template->currentData().toString();
    target.include_questions = include_questions->isChecked();
    // Without the flag the last two fields keep what the target already had, which for a draft is
    // the value in the options and not the state of the check boxes.
    if (!all_check_boxes) return;
    target.show_content_frames = show_content_frames->isChecked();
    target.prefer_commented_correct_answer = prefer_commented_correct->isChecked();
}

// The copy starts from the options, so unsaved edits on the other two tabs are not in it: a
// heading typed but not yet saved still has its old text in the draft.
problem_book::ProblemBookOptions ProblemBookLayoutDialog::layout_draft(bool all_check_boxes) const {
    problem_book::ProblemBookOptions draft = options;
    write_layout_tab(draft, all_check_boxes);
    return draft;
}

void ProblemBookLayoutDialog::set_layout_plans(std::shared_ptr<ProblemBookLayoutPlans> plans) {
    layout_plans_ = std::move(plans);
    // The lambdas hold a plain pointer and rely on layout_plans_ to keep the object alive for as
    // long as the buttons can be clicked.
    ProblemBookLayoutPlans *p = layout_plans_.get();
    connect(preview_structure, &QPushButton::clicked, this, [p] { p->preview_layout_structure(); });
    connect(edit_chapters, &QPushButton::clicked, this, [p] { p->open_book_structure_editor(); });
    connect(layout_revisions, &QPushButton::clicked, this, [p] { p->open_layout_revision_history(); });
    for (QPushButton *button : {preview_structure, edit_chapters, layout_revisions}) button->setEnabled(true);
}

// Writes straight into the options before checking them, so a rejected set stays there. That does
// no harm to a second try, because the controls still show the same values and the next click
// writes them all again. Headings lose blanks at both ends, page texts only at the end.
void ProblemBookLayoutDialog::apply() {
    write_layout_tab(options, true);
    options.standard_problem_question = standard_question->text().trimmed();
    options.standard_answer_1 = standard_answer_1->text().trimmed();
    options.standard_answer_2 = standard_answer_2->text().trimmed();
    options.replace_existing_headings = replace_headings->isChecked();
    options.book_info_text = without_trailing_whitespace(book_info->toPlainText());
    options.preface_text = without_trailing_whitespace(preface->toPlainText());
    options.author_page_text = without_trailing_whitespace(author_page->toPlainText());
    options.preface_enabled = preface_enabled->isChecked();
    options.author_page_enabled = author_page_enabled->isChecked();
    options.pad_for_booklet = pad_for_booklet->isChecked();
    // Pointers to the option fields in the same order as the rows of styles, so row 0 writes the
    // regular font and size and row 3 those of H3.
    const std::array<std::pair<QString *, double *>, 4> targets = {{
        {&options.pdf_regular_font_family, &options.pdf_regular_size},
        {&options.pdf_h1_font_family, &options.pdf_h1_size},
        {&options.pdf_h2_font_family, &options.pdf_h2_size},
        {&options.pdf_h3_font_family, &options.pdf_h3_size},
    }};
    for (int i = 0; i < 4; ++i) {
        // What is typed counts even before the box has taken it in.
        styles[i].size->interpretText();
        *targets[size_t(i)].first = styles[i].font->currentText();
        *targets[size_t(i)].second = styles[i].size->value();
    }
    // The regular font also becomes the common one, which styles_tab() shows for a style without a
    // family of its own.
    options.pdf_font_family = styles[0].font->currentText();
    options.output_dir = output_folder;
    try {
        // A fault arrives as an exception whose text is shown to the user. Returning here leaves
        // the save button enabled and the callback uncalled, so the values can be corrected and
        // saved again.
        options.validate();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
        return;
    }
    // The button is locked first so that a second click cannot start another rebuild. The callback
    // comes last because it may report a failure before it returns: rebuild_failed() would unlock
    // the button, and locking it afterwards would leave it stuck.
    save_button->setEnabled(false);
    status->setText(QStringLiteral("Rebuilding the PDF and the book pages..."));
    start_rebuild_(*this);
}

// Button and status are restored before the error box opens, so the window behind it already shows
// the final state. The options and controls keep their values, and the user can save again without
// retyping.
void ProblemBookLayoutDialog::rebuild_failed(const QString &error) {
    save_button->setEnabled(true);
    status->setText(QStringLiteral("Rebuild failed."));
    toolkit::dialogs().show_error(this, TITLE, QStringLiteral("Rebuild failed:\n") + error);
}

} // namespace eklo::book
