/*
 * Asks the user for positions and coordinates through small modal windows that share one pattern.
 * A static ask() runs the window through ask_modal and returns its `result`. The accept handler
 * parses the fields, and on bad input it leaves the window open; on good input it fills `result`
 * and closes the window. Cancelling empties `result`, so an empty optional means that nothing was
 * chosen.
 */
#include "eklo_book/editor/detection/markup_editor_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

using toolkit::MessageKind;

QLabel *heading(const QString &text, QWidget *parent, int size = 12, bool bold = true) {
    auto *label = new QLabel(text, parent);
    QFont font(QStringLiteral("Arial"), size);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// Accepts an optional sign and one to nine digits. The largest such value, 999999999, fits in an
// int, so toInt cannot overflow. " +7 " gives 7, while "1.5", an empty text and ten digits give
// nothing.
std::optional<int> whole_number(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toInt();
}

std::optional<double> real_number(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Twelve significant digits without trailing zeros: 100.0 becomes "100" and 72.25 stays "72.25".
// The text can be read back by real_number, but digits past the twelfth are rounded away when a
// field is accepted unchanged.
QString number_text(double v) { return QString::number(v, 'g', 12); }

// A centred modal window over the parent.
void settle(toolkit::TopWindow &window, int width, int height) {
    window.resize(width, height);
    window.setWindowModality(Qt::ApplicationModal);
    window.center_on_owner();
}

// Shared body of the ask() functions: creates the dialog, shows it, waits until it is closed and
// hands back its result. Dialog must be a QObject type with a `result` member that can be
// default-constructed.
template <class Dialog, class... Args>
auto ask_modal(QWidget *parent, Args &&...args) {
    auto *dialog = new Dialog(parent, std::forward<Args>(args)...);
    // The dialog may be deleted while it is waited for. The QPointer then turns null, where the
    // raw pointer would dangle.
    QPointer<Dialog> alive(dialog);
    dialog->show_modal();
    dialog->wait_closed();
    // A deleted dialog counts as cancelled and gives an empty result. decltype does not evaluate
    // its operand, so the raw pointer is not followed here. The result is copied before the window
    // is destroyed below.
    auto result = alive ? alive->result : decltype(dialog->result)();
    if (alive) alive->destroy_window();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------

InsertPositionDialog::InsertPositionDialog(QWidget *parent, int max_position) : TopWindow(parent) {
    // max_position is the number of existing boxes, and one more is offered for appending. With
    // three boxes the prompt says 1 to 4 and the field starts at 4, so pressing Enter at once
    // appends.
    setWindowTitle(QStringLiteral("Insert Diagram Position"));
    setFixedSize(300, 150);
    setWindowModality(Qt::ApplicationModal);
    if (parent) move(parent->geometry().topLeft() + QPoint(50, 50));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(
        QStringLiteral("Введите позицию для вставки диаграммы\n(от 1 до %1):").arg(max_position + 1), central));
    position = new QLineEdit(QString::number(max_position + 1), central);
    layout->addWidget(position);
    auto *buttons = new QHBoxLayout();
    auto *ok_button = new QPushButton(QStringLiteral("OK"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    position->setFocus();
    connect(ok_button, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    connect(position, &QLineEdit::returnPressed, this, [this] { ok(); });
}

std::optional<int> InsertPositionDialog::ask(QWidget *parent, int max_position) {
    return ask_modal<InsertPositionDialog>(parent, max_position);
}

// Checks that the text is a whole number of at least 1. The upper end of the prompt is not
// enforced, so 9 is accepted with three boxes; BookMarkupEditor clamps the position when it
// inserts.
void InsertPositionDialog::ok() {
    const std::optional<int> value = whole_number(position->text());
    if (!value) {
        toolkit::dialogs().show_message(this, MessageKind::Warning, QStringLiteral("Warning"),
                                        QStringLiteral("Введите корректное число"));
        return;
    }
    if (*value < 1) {
        toolkit::dialogs().show_message(this, MessageKind::Warning, QStringLiteral("Warning"),
                                        QStringLiteral("Позиция должна быть больше 0"));
        return;
    }
    // The result has to be set before the window closes, because ask_modal reads it afterwards.
    result = *value;
    destroy_window();
}

void InsertPositionDialog::cancel() {
    // Resetting makes sure that the caller sees a cancelled dialog.
    result.reset();
    destroy_window();
}

// Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are tested. Other
// keys go to the base class.
void InsertPositionDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) cancel();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) ok();
    else TopWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

SwapDiagramsDialog::SwapDiagramsDialog(QWidget *parent, int max_diagram_num)
    : TopWindow(parent), max_(std::max(1, max_diagram_num)) {
    // max_ is kept at 1 or more, so the range check in swap() has a valid upper end even for a
    // count of 0. With fewer than two diagrams both fields start at 1, and since 1 is then the one
    // number in range, no pair can pass.
    setWindowTitle(QStringLiteral("Change places"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(heading(QStringLiteral("Обмен диаграмм местами"), central));
    auto *form = new QFormLayout();
    first = new QLineEdit(QStringLiteral("1"), central);
    second = new QLineEdit(max_diagram_num < 2 ? QStringLiteral("1") : QStringLiteral("2"), central);
    form->addRow(QStringLiteral("Первая диаграмма:"), first);
    form->addRow(QStringLiteral("Вторая диаграмма:"), second);
    layout->addLayout(form);
    layout->addWidget(heading(QStringLiteral("Выберите номера диаграмм для обмена (от 1 до %1)").arg(max_diagram_num),
                              central, 9, false));
    auto *buttons = new QHBoxLayout();
    auto *swap_button = new QPushButton(QStringLiteral("Swap"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(swap_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    settle(*this, 400, 200);
    first->setFocus();
    connect(swap_button, &QPushButton::clicked, this, [this] { swap(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    // Return in either field accepts the pair, just like the Swap button.
    for (QLineEdit *e : {first, second}) connect(e, &QLineEdit::returnPressed, this, [this] { swap(); });
}

std::optional<std::pair<int, int>> SwapDiagramsDialog::ask(QWidget *parent, int max_diagram_num) {
    return ask_modal<SwapDiagramsDialog>(parent, max_diagram_num);
}

// Checks run in a fixed order: both texts are numbers, the first is in range, the second is in
// range, the two differ. With a maximum of 5, the pair 6 and 6 is therefore refused for the first
// number and not for being equal.
void SwapDiagramsDialog::swap() {
    const std::optional<int> a = whole_number(first->text());
    const std::optional<int> b = whole_number(second->text());
    // Text that is not a number leaves the dialog open without a message, unlike the refusals
    // below.
    if (!a || !b) return;
    const auto refuse = [this](const QString &title, const QString &text) {
        toolkit::dialogs().show_auto_close(this, MessageKind::Warning, title, text, 2);
    };
    if (*a < 1 || *a > max_) {
        refuse(QStringLiteral("Invalid Number"), QStringLiteral("Первый номер должен быть от 1 до %1").arg(max_));
        return;
    }
    if (*b < 1 || *b > max_) {
        refuse(QStringLiteral("Invalid Number"), QStringLiteral("Второй номер должен быть от 1 до %1").arg(max_));
        return;
    }
    if (*a == *b) {
        refuse(QStringLiteral("Same Numbers"), QStringLiteral("Номера диаграмм должны быть разными"));
        return;
    }
    // The pair keeps the order in which it was typed: 4 and 2 gives (4, 2), so a caller cannot
    // assume that the smaller number comes first.
    result = std::make_pair(*a, *b);
    destroy_window();
}

void SwapDiagramsDialog::cancel() {
    result.reset();
    destroy_window();
}

void SwapDiagramsDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) cancel();
    else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) swap();
    else TopWindow::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

namespace {

// The four box fields read, or the message that refuses them.
std::variant<QRectF, QString> read_box(QLineEdit *x, QLineEdit *y, QLineEdit *w, QLineEdit *h) {
    // All four fields are parsed before any is judged, so a text that is not a number is reported
    // ahead of a bad size. Width and height must be greater than 0, while x and y may be zero or
    // negative. The fields 10, 20, 0, 5 are refused for the width.
    const auto vx = real_number(x->text()), vy = real_number(y->text());
    const auto vw = real_number(w->text()), vh = real_number(h->text());
    if (!vx || !vy || !vw || !vh) return QStringLiteral("Введите корректные числовые значения");
    if (*vw <= 0 || *vh <= 0) return QStringLiteral("Ширина и высота должны быть положительными");
    return QRectF(*vx, *vy, *vw, *vh);
}

} // namespace

EditCoordinatesDialog::EditCoordinatesDialog(QWidget *parent, double x0, double y0, double w, double h)
    : TopWindow(parent) {
    setWindowTitle(QStringLiteral("Редактирование координат"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(heading(QStringLiteral("Координаты диаграммы"), central));
    auto *form = new QFormLayout();
    // The fields are filled through number_text so that a value the user does not touch can be
    // parsed again by read_box.
    x = new QLineEdit(number_text(x0), central);
    y = new QLineEdit(number_text(y0), central);
    width = new QLineEdit(number_text(w), central);
    height = new QLineEdit(number_text(h), central);
    form->addRow(QStringLiteral("X:"), x);
    form->addRow(QStringLiteral("Y:"), y);
    form->addRow(QStringLiteral("Ширина:"), width);
    form->addRow(QStringLiteral("Высота:"), height);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout();
    auto *cancel_button = new QPushButton(QStringLiteral("Отмена"), central);
    auto *ok_button = new QPushButton(QStringLiteral("OK"), central);
    buttons->addWidget(cancel_button);
    buttons->addWidget(ok_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    settle(*this, 300, 200);
    connect(ok_button, &QPushButton::clicked, this, [this] { ok(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
}

// Splits the rectangle into position and size, the order the constructor takes; the answer comes
// back as a rectangle in the same units.
std::optional<QRectF> EditCoordinatesDialog::ask(QWidget *parent, const QRectF &frame) {
    return ask_modal<EditCoordinatesDialog>(parent, frame.x(), frame.y(), frame.width(), frame.height());
}

void EditCoordinatesDialog::ok() {
    const auto box = read_box(x, y, width, height);
    // The variant holds either the box or the refusal text. The pointer refers into the local
    // `box`, so it may be used only while this function runs.
    if (const QString *refusal = std::get_if<QString>(&box)) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), *refusal);
        return;
    }
    // std::get cannot throw here, because the text alternative has already returned.
    result = std::get<QRectF>(box);
    destroy_window();
}

void EditCoordinatesDialog::cancel() {
    result.reset();
    destroy_window();
}

// ---------------------------------------------------------------------------------------------

InsertDiagramDialog::InsertDiagramDialog(QWidget *parent, int count) : TopWindow(parent), count_(std::max(0, count)) {
    // count_ is never negative, so the default position count_ + 1 is at least 1. That default
    // means "after the last one".
    setWindowTitle(QStringLiteral("Вставить диаграмму"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(heading(QStringLiteral("Вставить диаграмму"), central));
    auto *position_row = new QFormLayout();
    position = new QLineEdit(QString::number(count_ + 1), central);
    position_row->addRow(QStringLiteral("Позиция (номер):"), position);
    layout->addLayout(position_row);
    auto *group = new QGroupBox(QStringLiteral("Координаты и размеры"), central);
    auto *form = new QFormLayout(group);
    x = new QLineEdit(QStringLiteral("100.0"), group);
    y = new QLineEdit(QStringLiteral("100.0"), group);
    width = new QLineEdit(QStringLiteral("150.0"), group);
    height = new QLineEdit(QStringLiteral("150.0"), group);
    form->addRow(QStringLiteral("X:"), x);
    form->addRow(QStringLiteral("Y:"), y);
    form->addRow(QStringLiteral("Ширина:"), width);
    form->addRow(QStringLiteral("Высота:"), height);
    layout->addWidget(group);
    auto *buttons = new QHBoxLayout();
    auto *cancel_button = new QPushButton(QStringLiteral("Отмена"), central);
    auto *insert_button = new QPushButton(QStringLiteral("Вставить"), central);
    buttons->addWidget(cancel_button);
    buttons->addWidget(insert_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    settle(*this, 350, 250);
    connect(insert_button, &QPushButton::clicked, this, [this] { insert(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
}

std::optional<InsertedDiagram> InsertDiagramDialog::ask(QWidget *parent, int count) {
    return ask_modal<InsertDiagramDialog>(parent, count);
}

// The box is checked before the position, so when both are wrong the message about the box appears
// first. Every refusal leaves the dialog open with the typed values in place.
void InsertDiagramDialog::insert() {
    const auto box = read_box(x, y, width, height);
    const auto fail = [this](const QString &text) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), text);
    };
    if (const QString *refusal = std::get_if<QString>(&box)) {
        fail(*refusal);
        return;
    }
    const std::optional<int> place = whole_number(position->text());
    if (!place) {
        fail(QStringLiteral("Введите корректные числовые значения"));
        return;
    }
    // One past the end is allowed and means appending: with a count of 4, position 5 is accepted
    // and 6 is refused.
    if (*place < 1 || *place > count_ + 1) {
        fail(QStringLiteral("Позиция должна быть от 1 до %1").arg(count_ + 1));
        return;
    }
    // The position is handed over 1-based, as typed; a caller that needs a list index has to
    // subtract one.
    result = InsertedDiagram{*place, std::get<QRectF>(box)};
    destroy_window();
}

void InsertDiagramDialog::cancel() {
    result.reset();
    destroy_window();
}

} // namespace eklo::book
