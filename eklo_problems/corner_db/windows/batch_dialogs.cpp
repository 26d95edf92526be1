// The batch import's options dialog and the question dialog of its ask mode.
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_problems/corner_db/windows/go_problems_base_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::problems::corner {

namespace {

// Cuts surrounding blanks and treats what is then empty as not given: " 5 kyu " gives "5 kyu",
// while a field of spaces gives nullopt.
std::optional<QString> given(const QString &t) {
    const QString s = t.trimmed();
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// The list only offers suggestions, as the box is editable. setCurrentText() has to follow
// addItems(), because filling an empty combo box selects its first item; with the default initial
// the field then starts blank instead of showing, say, "Beginner".
QComboBox *choices(QWidget *parent, const QStringList &items, const QString &initial = {}) {
    auto *c = new QComboBox(parent);
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentText(initial);
    return c;
}

} // namespace

const QStringList BatchOptionsDialog::LEVELS{"Beginner", "20 kyu", "10 kyu", "5 kyu", "3 kyu",
                                             "1 dan",    "3 dan",  "5 dan",  "Pro"};
const QStringList BatchOptionsDialog::TYPES{"Shikatsu", "Tesuji", "Yose"};
const QStringList BatchOptionsDialog::QUESTIONS{"Black to kill", "Black to live", "White to kill", "White to live"};

BatchOptionsDialog::BatchOptionsDialog(QWidget *owner, const QStringList &source_names) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Пакетное добавление задач"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    auto *grid = new QGridLayout;
    int r = 0;
    // Puts a label and its fields into the same grid row. r is captured by reference and raised in
    // the second call only, so the label has to go in first and the next row() starts one lower.
    const auto row = [&](const QString &label, QLayout *fields) {
        auto *l = new QLabel(label, central);
        l->setFixedWidth(toolkit::width_in_chars(l->font(), 16));
        grid->addWidget(l, r, 0);
        grid->addLayout(fields, r++, 1);
    };
    // Wraps a single widget, since row() takes a layout. The returned box can take more widgets
    // before it is passed on, as the Question row does with its check box.
    const auto one = [&](QWidget *w) {
        auto *h = new QHBoxLayout;
        h->addWidget(w, 1);
        return h;
    };
    source = choices(central, source_names);
    level = choices(central, LEVELS);
    type = choices(central, TYPES);
    page = new QLineEdit(central);
    question = choices(central, QUESTIONS, QStringLiteral("?"));
    question_from_name = new QCheckBox(QStringLiteral("Имя файла"), central);
    auto_mode = new QRadioButton(QStringLiteral("Авто"), central);
    ask_mode = new QRadioButton(QStringLiteral("Спрашивать"), central);
    auto_mode->setChecked(true);
    // The group is exclusive, so checking one mode unchecks the other and ok() needs to read only
    // ask_mode.
    auto *modes = new QButtonGroup(central);
    modes->addButton(auto_mode);
    modes->addButton(ask_mode);
    tags = new QLineEdit(central);
    page_from_name = new QCheckBox(QStringLiteral("Число из имени -> Page"), central);
    update_duplicates = new QCheckBox(QStringLiteral("Обновлять позиционные дубликаты"), central);
    write_log = new QCheckBox(QStringLiteral("Лог-файл"), central);
    row(QStringLiteral("Source"), one(source));
    row(QStringLiteral("Level"), one(level));
    row(QStringLiteral("Type"), one(type));
    row(QStringLiteral("Page"), one(page));
    auto *q = one(question);
    q->addWidget(question_from_name);
    row(QStringLiteral("Question"), q);
    auto *m = new QHBoxLayout;
    m->addWidget(auto_mode);
    m->addWidget(ask_mode);
    m->addStretch(1);
    row(QStringLiteral("Режим вопроса"), m);
    row(QStringLiteral("Tags"), one(tags));
    auto *opts = new QVBoxLayout;
    for (QCheckBox *c : {page_from_name, update_duplicates, write_log}) opts->addWidget(c);
    row(QStringLiteral("Опции"), opts);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *ok_button = new QPushButton(QStringLiteral("OK"), central);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(ok_button, &QPushButton::clicked, this, [this] { ok(); });
    // Closes without assigning result_, which ok() fills.
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    source->setFocus();
    adjustSize();
    center_on_owner();
}

// Collects the fields into BatchOptions. Blank source, level, type and page become nullopt, but a
// blank question becomes "?". cod_source isn't set here: the dialog knows only names, and
// mode_batch_import() looks up or creates the code afterwards.
void BatchOptionsDialog::ok() {
    BatchOptions o;
    o.source_name = given(source->currentText());
    o.level = given(level->currentText());
    o.ptype = given(type->currentText());
    o.page = given(page->text());
    o.question = given(question->currentText()).value_or(QStringLiteral("?"));
    o.tags = read_tags(tags->text());
    o.question_from_file_name = question_from_name->isChecked();
    o.ask_questions = ask_mode->isChecked();
    o.page_from_file_name = page_from_name->isChecked();
    o.update_position_duplicates = update_duplicates->isChecked();
    o.write_log = write_log->isChecked();
    // Set before destroy_window(), so that the answer is in place when the window closes.
    result_ = o;
    destroy_window();
}

// Shows one file's position with the proposed question and records the user's choice in answer_.
// The three buttons each set answer_ before closing; closing the window in another way runs none
// of these handlers and leaves answer_ at its initial value.
QuestionDialog::QuestionDialog(QWidget *owner, const QuestionRequest &request) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Вопрос"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel(request.file_name, central));
    if (request.updates_existing) {
        auto *note = new QLabel(QStringLiteral("Позиционный дубликат (обновление)"), central);
        note->setStyleSheet(QStringLiteral("color: blue;"));
        layout->addWidget(note);
    }
    const PositionDrawing d = position_drawing(request.black, request.white);
    QPixmap pixmap(d.canvas, d.canvas);
    pixmap.fill(QColor(QStringLiteral("#dcb")));
    {
        // The enclosing block ends the painter before the pixmap is handed to the label, so no
        // painter is still active on it by then.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(QStringLiteral("#654")));
        // Coordinate of the last grid line. With lines = 9 it is MARGIN + 8 * SPACING, as 9 lines
        // enclose 8 gaps. Both directions use the same range, so the grid is square.
        const double last = PositionDrawing::MARGIN + PositionDrawing::SPACING * (d.lines - 1.0);
        for (int i = 0; i < d.lines; ++i) {
            const double at = PositionDrawing::MARGIN + PositionDrawing::SPACING * double(i);
            p.drawLine(QPointF(PositionDrawing::MARGIN, at), QPointF(last, at));
            p.drawLine(QPointF(at, PositionDrawing::MARGIN), QPointF(at, last));
        }
        const double r = d.stone_radius();
        // Stones are drawn after the grid so that they cover the lines beneath. Only the brush
        // changes for White, so white stones keep the black outline that sets them off from the
        // board.
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        for (const go::Point &s : request.black) p.drawEllipse(d.point(s), r, r);
        p.setBrush(Qt::white);
        for (const go::Point &s : request.white) p.drawEllipse(d.point(s), r, r);
    }
    auto *canvas = new QLabel(central);
    canvas->setPixmap(pixmap);
    // Matches the pixmap's size, so the layout can't stretch the label around the drawing.
    canvas->setFixedSize(d.canvas, d.canvas);
    board = canvas;
    layout->addWidget(canvas);
    question = new QLineEdit(request.proposed, central);
    question->setMinimumWidth(toolkit::width_in_chars(question->font(), 50));
    layout->addWidget(question);
    auto *buttons = new QHBoxLayout;
    save_button = new QPushButton(QStringLiteral("Сохранить"), central);
    skip_button = new QPushButton(QStringLiteral("Пропустить"), central);
    stop_button = new QPushButton(QStringLiteral("Стоп"), central);
    buttons->addWidget(save_button);
    buttons->addWidget(skip_button);
    buttons->addStretch(1);
    buttons->addWidget(stop_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] {
        // A blank question is saved as "?", the same placeholder that ok() uses.
        const QString t = question->text().trimmed();
        answer_ = {QuestionAnswer::Save, t.isEmpty() ? QStringLiteral("?") : t};
        destroy_window();
    });
    connect(skip_button, &QPushButton::clicked, this, [this] {
        // Text typed into the field is dropped here, as it is for Stop.
        answer_ = {QuestionAnswer::Skip, {}};
        destroy_window();
    });
    connect(stop_button, &QPushButton::clicked, this, [this] {
        answer_ = {QuestionAnswer::Stop, {}};
        destroy_window();
    });
    question->setFocus();
    adjustSize();
    center_on_owner();
}

} // namespace eklo::problems::corner
