/*
 * Collects a list of book slots to save one position into, and hands it back without writing
 * anything itself. The list rows_ is the single source of truth: each change goes through it and
 * then through rows_changed, which redraws the table and the preview text. New rows come from
 * ask_slot, normally a nested add dialog, and row_of joins its answer with the board size and
 * first move number of the main dialog. The run function at the end shows the dialog and returns
 * the rows only after an accepted save.
 */
#include "eklo_problems/input_problems/ui/multi_position_save_dialog.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems::input {

namespace iw = input_window;

namespace {
// The start value is pulled into the range before it is set, so a default of 9 in a 0 to 7 box
// shows as 7.
QSpinBox *spin(QWidget *parent, int low, int high, int value) {
    auto *s = new QSpinBox(parent);
    s->setRange(low, high);
    s->setValue(std::clamp(value, low, high));
    return s;
}

// Plain text is forced because a QLabel otherwise guesses the format and could take text with tags
// in it as markup.
QLabel *plain(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Both dialogs are placed by the screen's centre, not the editor's.
void centre_on_screen(QWidget *w, QWidget *parent, int width, int height) {
    // The parent's screen comes first, then the primary one, and a made-up 1280 by 800 area when
    // there is no screen at all.
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    // The area's own origin is added so that the dialog lands on the right monitor of several. For
    // 800 by 600 on a 1920 by 1080 screen at (0, 0) this gives x = 960 - 400 = 560 and y = 540 -
    // 300 = 240.
    w->move(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 2 - height / 2);
}
} // namespace

AddPositionDialog::AddPositionDialog(QWidget *parent, const iw::SaveDialogDefaults &d) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Добавить позицию"));
    setModal(true);
    setFixedSize(400, 300);
    centre_on_screen(this, parent, 400, 300);
    auto *v = new QVBoxLayout(this);
    auto *g = new QGridLayout;
    variant = spin(this, 0, 7, d.variant);
    symmetry = spin(this, 0, 7, d.symmetry);
    normalise = new QCheckBox(QStringLiteral("Нормализация"), this);
    normalise->setChecked(d.normalise);
    page = spin(this, 1, 9999, d.page);
    position = spin(this, 1, iw::MULTI_SAVE_MAX_POSITION, d.position);
    g->addWidget(plain(this, QStringLiteral("Вариант (0-7):")), 0, 0);
    g->addWidget(variant, 0, 1);
    g->addWidget(plain(this, QStringLiteral("Симметрия (0-7):")), 1, 0);
    g->addWidget(symmetry, 1, 1);
    g->addWidget(normalise, 2, 0, 1, 2);
    g->addWidget(plain(this, QStringLiteral("Страница:")), 3, 0);
    g->addWidget(page, 3, 1);
    g->addWidget(plain(this, QStringLiteral("Позиция на странице:")), 4, 0);
    g->addWidget(position, 4, 1);
    v->addLayout(g);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok_button = new QPushButton(QStringLiteral("OK"), this);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    v->addLayout(buttons);
    connect(ok_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
}

// The values are matched to SlotChoice by position, so their order here must follow the order of
// its fields.
SlotChoice AddPositionDialog::choice() const {
    return {variant->value(), symmetry->value(), normalise->isChecked(), page->value(), position->value()};
}

MultiPositionSaveDialog::MultiPositionSaveDialog(QWidget *parent, const iw::SaveDialogDefaults &defaults,
                                                 std::optional<qint64> book_id)
    : QDialog(parent), defaults_(defaults), book_id_(book_id) {
    setWindowTitle(QStringLiteral("Сохранить в несколько позиций книги"));
    setModal(true);
    resize(800, 600);
    centre_on_screen(this, parent, 800, 600);
    // Each request opens a fresh add dialog filled from defaults_, not from an earlier answer or
    // from a row being edited. The choice is read while the dialog still exists on the stack; a
    // cancel becomes nullopt.
    ask_slot = [this]() -> std::optional<SlotChoice> {
        AddPositionDialog add(this, defaults_);
        if (add.exec() != QDialog::Accepted) return std::nullopt;
        return add.choice();
    };
    auto *v = new QVBoxLayout(this);

    auto *common = new QGroupBox(QStringLiteral("Общие параметры SGF"), this);
    auto *cg = new QGridLayout(common);
    // These three boxes must exist before the first row_of call at the end of the constructor,
    // which reads them.
    width = spin(common, 1, 25, defaults_.board_width);
    height = spin(common, 1, 25, defaults_.board_height);
    first_move = spin(common, 1, 9999, defaults_.first_move_number);
    cg->addWidget(plain(common, QStringLiteral("Размер доски:")), 0, 0);
    cg->addWidget(plain(common, QStringLiteral("Ширина:")), 0, 1);
    cg->addWidget(width, 0, 2);
    cg->addWidget(plain(common, QStringLiteral("Высота:")), 0, 3);
    cg->addWidget(height, 0, 4);
    cg->addWidget(plain(common, QStringLiteral("Первый номер хода:")), 1, 0);
    cg->addWidget(first_move, 1, 2);
    auto *hint = plain(common, QStringLiteral("1 = стандартно, без MN"));
    hint->setStyleSheet(QStringLiteral("color: gray;"));
    cg->addWidget(hint, 1, 3, 1, 2);
    cg->setColumnStretch(5, 1);
    v->addWidget(common);

    auto *slots_box = new QGroupBox(QStringLiteral("Позиции для сохранения"), this);
    auto *sv = new QVBoxLayout(slots_box);
    table = new QTreeWidget(slots_box);
    table->setRootIsDecorated(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The order of the headers, the six widths and the cells built by multi_save_row_cells have to
    // agree, and the loop below counts the same six columns.
    const QStringList headers{"№", "Вариант", "Симметрия", "Страница", "Позиция", "Нормализация"};
    table->setHeaderLabels(headers);
    const int column_widths[] = {40, 70, 80, 80, 80, 100};
    for (int i = 0; i < 6; ++i) table->setColumnWidth(i, column_widths[i]);
    const int row_height = table->fontMetrics().height() + 6;
    // Room for eight rows plus the header and both frame edges. With a font height of 16 a row
    // counts as 22 pixels, so the rows take 176.
    table->setFixedHeight(row_height * 8 + table->header()->sizeHint().height() + 2 * table->frameWidth());
    sv->addWidget(table);
    auto *row_buttons = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Добавить позицию"), slots_box);
    remove_button = new QPushButton(QStringLiteral("Удалить"), slots_box);
    edit_button = new QPushButton(QStringLiteral("Редактировать"), slots_box);
    for (QPushButton *b : {add_button, remove_button, edit_button}) row_buttons->addWidget(b);
    row_buttons->addStretch(1);
    sv->addLayout(row_buttons);
    v->addWidget(slots_box);

    auto *preview_box = new QGroupBox(QStringLiteral("Предварительный просмотр"), this);
    auto *pv = new QVBoxLayout(preview_box);
    preview = new QPlainTextEdit(preview_box);
    preview->setReadOnly(true);
    preview->setFont(QFont(QStringLiteral("Courier"), 9));
    preview->setMinimumHeight(preview->fontMetrics().lineSpacing() * 6 + 2 * preview->frameWidth() + 8);
    pv->addWidget(preview);
    v->addWidget(preview_box, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_button = new QPushButton(QStringLiteral("Сохранить все"), this);
    cancel_button = new QPushButton(QStringLiteral("Отмена"), this);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    v->addLayout(buttons);

    connect(add_button, &QPushButton::clicked, this, [this] { add_position(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save_all(); });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    // The first row is made without the add dialog, so the position limit that its spin box would
    // apply is applied by hand.
    SlotChoice first{defaults_.variant, defaults_.symmetry, defaults_.normalise, defaults_.page,
                     std::clamp(defaults_.position, 1, iw::MULTI_SAVE_MAX_POSITION)};
    // Starting with one row lets the user save at once. This comes last because rows_changed needs
    // the table and the preview.
    rows_ << row_of(first);
    rows_changed();
}

// Joins the slot's own values with the common ones as the spin boxes hold them at this moment. A
// row keeps what it was made with: if the width goes from 19 to 13 afterwards, rows already in the
// list stay at 19.
iw::MultipleSaveRow MultiPositionSaveDialog::row_of(const SlotChoice &c) const {
    iw::MultipleSaveRow r;
    r.variant = c.variant;
    r.symmetry = c.symmetry;
    r.normalise = c.normalise;
    r.page = c.page;
    r.position = c.position;
    r.board_width = width->value();
    r.board_height = height->value();
    r.first_move_number = first_move->value();
    return r;
}

// Gives the topmost selected row whatever the order of selection, or -1 with nothing selected.
// With rows 4 and 2 selected the result is 2. The index can be used on rows_ because rows_changed
// builds the table in the same order.
int MultiPositionSaveDialog::selected_row() const {
    int first = -1;
    for (const QTreeWidgetItem *item : table->selectedItems()) {
        const int index = table->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item));
        if (index >= 0 && (first < 0 || index < first)) first = index;
    }
    return first;
}

// Appends the answer at the end; with no answer the list and the table stay as they are.
void MultiPositionSaveDialog::add_position() {
    if (const auto choice = ask_slot()) {
        rows_ << row_of(*choice);
        rows_changed();
    }
}

// Takes out one row per click, the topmost selected one, even when several are selected.
void MultiPositionSaveDialog::remove_selected() {
    const int index = selected_row();
    if (index < 0) return;
    rows_.removeAt(index);
    rows_changed();
}

void MultiPositionSaveDialog::edit_selected() {
    const int index = selected_row();
    if (index < 0) return;
    // The row leaves the list first; Cancel does not put it back.
    rows_.removeAt(index);
    // Redrawn before the question, so the table no longer shows the row while the add dialog is
    // open. The new answer is appended: editing B in A, B, C gives A, C, B.
    rows_changed();
    add_position();
}

// An empty list gives a warning and leaves the dialog open, so an accepted dialog closed from here
// has at least one row.
void MultiPositionSaveDialog::save_all() {
    if (rows_.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Предупреждение"),
                                        QStringLiteral("Добавьте хотя бы одну позицию для сохранения."));
        return;
    }
    accept();
}

// Rebuilds both views from rows_, which keeps table indexes equal to list indexes. Clearing the
// table also drops the selection, so the next removal or edit needs a new one.
void MultiPositionSaveDialog::rows_changed() {
    table->clear();
    for (int i = 0; i < rows_.size(); ++i)
        table->addTopLevelItem(new QTreeWidgetItem(iw::multi_save_row_cells(i, rows_[i])));
    preview->setPlainText(
        iw::multi_save_preview_text(rows_, book_id_ ? QString::number(*book_id_) : QStringLiteral("None")));
}

std::optional<QList<iw::MultipleSaveRow>>
run_multi_position_save_dialog(QWidget *parent, const iw::SaveDialogDefaults &defaults, std::optional<qint64> book_id) {
    MultiPositionSaveDialog dialog(parent, defaults, book_id);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // The rows are copied into the result here, since the list itself ends with the dialog.
    return dialog.rows();
}

} // namespace eklo::problems::input
