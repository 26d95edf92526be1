/*
 * Edits a repeating page scheme held as JSON in scheme_, the one state behind every control. The
 * tree is only a view of its "pages" array: row i shows element i, and the handlers rely on that
 * to turn a selected row into an array index. Each edit copies the array out, changes it, inserts
 * it back and calls fill_rows to rebuild the view. Nothing reaches the caller until save() has
 * validated the scheme and passed the result to on_save_.
 */
#include "eklo_book/generator/scheme_dialog.h"

#include "eklo_book/editor/dgr/planning/page_cycle_scheme.h"
#include "eklo_book/editor/wud_text/scheme_pages.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace eklo::book::generator {

namespace sp = editor::scheme_pages;
namespace pcs = editor::page_cycle_scheme;

// Without a scheme the dialog starts from the default preset. for_book_range changes nothing but
// the label of the save button; what is saved is up to on_save.
SchemeDialog::SchemeDialog(QWidget *owner, const std::optional<QJsonObject> &scheme,
                           std::function<void(const QJsonObject &)> on_save, bool for_book_range)
    : toolkit::TopWindow(owner), scheme_(scheme ? *scheme : pcs::preset()), on_save_(std::move(on_save)) {
    // Qt deletes the dialog once it closes, so it has to be created with new, and a pointer kept
    // by the opener dangles afterwards unless it is guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Повторяющаяся схема страниц"));
    resize(780, 560);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    pages = new QTreeWidget;
    pages->setColumnCount(2);
    pages->setHeaderLabels({QStringLiteral("Страница"), QStringLiteral("Формат / группы")});
    pages->setRootIsDecorated(false);
    pages->setSelectionMode(QAbstractItemView::ExtendedSelection);
    pages->setColumnWidth(0, 200);
    column->addWidget(pages, 1);

    auto *entry_row = new QHBoxLayout;
    kind_box = new QComboBox;
    kind_box->addItems(sp::KINDS());
    kind_box->setEditable(false);
    numbers_entry = new QLineEdit(QStringLiteral("3, 3"));
    entry_row->addWidget(kind_box);
    entry_row->addWidget(numbers_entry, 1);
    column->addLayout(entry_row);

    auto *buttons = new QHBoxLayout;
    auto add_button = [&](const QString &label, auto action) {
        auto *button = new QPushButton(label);
        connect(button, &QPushButton::clicked, this, action);
        buttons->addWidget(button);
    };
    add_button(QStringLiteral("Добавить страницу"), [this] { add_page(); });
    add_button(QStringLiteral("Изменить"), [this] { change_page(); });
    add_button(QStringLiteral("Remove"), [this] { remove_pages(); });
    add_button(QStringLiteral("Пример: книга 1"), [this] { use_preset(QStringLiteral("1")); });
    add_button(QStringLiteral("Пример: книга 26"), [this] { use_preset(QStringLiteral("26")); });
    add_button(QStringLiteral("Задача + ответы: книга 53"), [this] { use_preset(QStringLiteral("53")); });
    buttons->addStretch();
    column->addLayout(buttons);

    continue_box = new QCheckBox(QStringLiteral("Продолжать варианты на следующих страницах до новой задачи"));
    // Set before toggled is connected below, so showing the initial state does not write to
    // scheme_.
    continue_box->setChecked(scheme_.value(QStringLiteral("continue_answers")).toBool(false));
    column->addWidget(continue_box);
    auto *note = new QLabel(QStringLiteral("Цикл повторяется с первой страницы выбранного диапазона.\nРамки читаются "
                                           "сверху вниз, внутри строки — слева направо. Последний цикл может быть "
                                           "неполным."));
    note->setWordWrap(true);
    column->addWidget(note);
    save_button = new QPushButton(for_book_range ? QStringLiteral("Сохранить схему книги и диапазон главы")
                                                 : QStringLiteral("Сохранить схему"));
    column->addWidget(save_button, 0, Qt::AlignRight);
    setCentralWidget(central);

    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(continue_box, &QCheckBox::toggled, this, [this](bool on) { sp::set_continue_answers(scheme_, on); });
    // With several rows selected only the first one returned fills the fields, the same one
    // change_page replaces. An empty selection leaves the fields alone, so their values can serve
    // for the next added page. The kind number is used as the index in kind_box, so kind_of must
    // count in the order of KINDS().
    connect(pages, &QTreeWidget::itemSelectionChanged, this, [this] {
        const QList<QTreeWidgetItem *> selected = pages->selectedItems();
        if (selected.isEmpty()) return;
        const int index = pages->indexOfTopLevelItem(selected.front());
        const auto [kind, numbers] = sp::kind_of(scheme_.value(QStringLiteral("pages")).toArray().at(index).toObject());
        kind_box->setCurrentIndex(kind);
        numbers_entry->setText(numbers);
    });
    fill_rows();
}

// Shows an exception as an error box instead of letting it escape through a Qt slot. It undoes
// nothing, so actions must do their throwing work before they touch scheme_.
template <class F>
void SchemeDialog::guarded(F &&action) {
    try {
        action();
    } catch (const std::exception &error) {
        toolkit::dialogs().show_error(this, QStringLiteral("Structured Text"), QString::fromUtf8(error.what()));
    }
}

// clear() deletes the items, so the selection is lost and item pointers from before the call are
// invalid.
void SchemeDialog::fill_rows() {
    pages->clear();
    const QJsonArray list = scheme_.value(QStringLiteral("pages")).toArray();
    for (int i = 0; i < list.size(); ++i) {
        const QJsonObject page = list[i].toObject();
        pages->addTopLevelItem(new QTreeWidgetItem({sp::row_label(i, page), sp::format(page)}));
    }
}

void SchemeDialog::add_page() {
    guarded([&] {
        QJsonArray list = scheme_.value(QStringLiteral("pages")).toArray();
        // list is a copy, so when page_of throws on the entered numbers, scheme_ and the tree are
        // unchanged.
        list.append(sp::page_of(kind_box->currentIndex(), numbers_entry->text()));
        scheme_.insert(QStringLiteral("pages"), list);
        sp::set_continue_answers(scheme_, continue_box->isChecked());
        fill_rows();
    });
}

void SchemeDialog::change_page() {
    guarded([&] {
        const QList<QTreeWidgetItem *> selected = pages->selectedItems();
        if (selected.isEmpty()) return;
        QJsonArray list = scheme_.value(QStringLiteral("pages")).toArray();
        // Replaces the element in the local copy; the insert that follows is what stores it in
        // scheme_.
        list[pages->indexOfTopLevelItem(selected.front())] = sp::page_of(kind_box->currentIndex(),
                                                                         numbers_entry->text());
        scheme_.insert(QStringLiteral("pages"), list);
        sp::set_continue_answers(scheme_, continue_box->isChecked());
        fill_rows();
    });
}

void SchemeDialog::remove_pages() {
    // Sorted from the highest row down, so a removal never shifts a row still to be removed. For
    // rows 1 and 3, element 3 goes first and then 1; the other way round, the old element 3 would
    // have moved to 2 and its neighbour would go instead.
    std::set<int, std::greater<>> rows;
    for (QTreeWidgetItem *item : pages->selectedItems()) rows.insert(pages->indexOfTopLevelItem(item));
    QJsonArray list = scheme_.value(QStringLiteral("pages")).toArray();
    for (int row : rows) list.removeAt(row);
    scheme_.insert(QStringLiteral("pages"), list);
    sp::set_continue_answers(scheme_, continue_box->isChecked());
    fill_rows();
}

void SchemeDialog::use_preset(const QString &name) {
    scheme_ = pcs::preset(name);
    continue_box->setChecked(scheme_.value(QStringLiteral("continue_answers")).toBool(false));
    // Needed although the box has a toggled handler: setChecked emits nothing when the state stays
    // the same, and then only this call applies the flag to the new scheme.
    sp::set_continue_answers(scheme_, continue_box->isChecked());
    fill_rows();
}

// A throw from validate or from on_save_ skips close(), so the dialog stays open with the edits
// intact. The callback gets the validated copy, not scheme_ itself.
void SchemeDialog::save() {
    guarded([&] {
        const QJsonObject copy = pcs::validate(scheme_);
        if (on_save_) on_save_(copy);
        close();
    });
}

} // namespace eklo::book::generator
