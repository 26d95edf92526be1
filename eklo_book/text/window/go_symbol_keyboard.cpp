/*
 * Builds two keyboards for Go symbols out of rows of buttons, where a key is a pair of caption and
 * inserted text. populate_go_keyboard lays out the palette from two stored flags; when a check box
 * changes, it writes the flags and builds the palette again in the same widget. open_go_keyboard
 * keeps one such palette per text window and sends its symbols to that window. open_keyboard is a
 * separate modal window that reads no settings and adds a checked number field.
 */
#include "eklo_book/text/window/go_symbol_keyboard.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/ui.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

const QString SHIFT_KEY = QStringLiteral("book_text_go_keyboard_shift");
const QString QUOTE_LOWER_KEY = QStringLiteral("book_text_go_keyboard_quote_lower");
const QString KEYBOARD_GEOMETRY_KEY = QStringLiteral("book_text_go_keyboard_geometry");
// The object name by which open_go_keyboard finds a keyboard that is already open among the
// window's children.
const QString KEYBOARD_NAME = QStringLiteral("book_text_go_keyboard");

// Makes one-character strings from consecutive code points: symbols(0x2776, 10) runs from U+2776
// to U+277F. Each character has to fit in one UTF-16 unit, since it is built from a single
// char16_t.
QStringList symbols(char16_t first, int count) {
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString(QChar(char16_t(first + i)));
    return out;
}

const QStringList &black_moves() {
    static const QStringList s = symbols(0x2776, 10);
    return s;
}
const QStringList &white_moves() {
    static const QStringList s = symbols(0x2460, 10);
    return s;
}

// The first string is the button's caption, the second the text it inserts: the user sees "●△"
// while the book text receives the token.
const QList<std::pair<QString, QString>> &marks() {
    static const QList<std::pair<QString, QString>> m{{"●△", "@GOMARK:BLACK_TRIANGLE@"},
                                                      {"○△", "@GOMARK:WHITE_TRIANGLE@"},
                                                      {"●□", "@GOMARK:BLACK_SQUARE@"},
                                                      {"○□", "@GOMARK:WHITE_SQUARE@"}};
    return m;
}

// Without settings the fallback decides. A value that comes back null or undefined counts as not
// stored and gives the fallback too; settings_flag reads the rest.
bool stored_flag(const BookEditorSettings *settings, const QString &key, bool fallback) {
    if (!settings) return fallback;
    const QJsonValue v = settings->get(key, fallback);
    return v.isNull() || v.isUndefined() ? fallback : settings_flag(v);
}

// The width is fixed to four zeros plus 18 pixels, so "A" and "●«a»" get keys of the same size.
// With takes_focus false a click leaves the input focus where it was, which the number field of
// open_keyboard relies on.
QPushButton *key_button(QWidget *parent, const QString &caption, bool takes_focus) {
    auto *b = new QPushButton(caption, parent);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 18);
    if (!takes_focus) b->setFocusPolicy(Qt::NoFocus);
    return b;
}

void clear(QWidget *body) {
    for (QObject *child : body->children())
        if (child->isWidgetType()) delete child;
    // A widget that still has a layout does not accept another one, so the old layout must be gone
    // before populate_go_keyboard creates its grid on the same body.
    delete body->layout();
}

} // namespace

// Shift is tested first, so quote_lower has no effect while it is on. The case of the given letter
// does not matter, since both paths convert it: 'a' with shift gives "**A**".
QString go_label_token(QChar letter, bool shift, bool quote_lower) {
    if (shift) return QStringLiteral("**") + letter.toUpper() + QStringLiteral("**");
    const QChar lower = letter.toLower();
    return quote_lower ? QStringLiteral("«") + lower + QStringLiteral("»")
                       : QStringLiteral("**") + lower + QStringLiteral("**");
}

// The stored flags are the only state carried from one build to the next; they are read afresh
// here, and the widgets are made from nothing each time.
void populate_go_keyboard(QWidget *body, BookEditorSettings *settings,
                          std::function<void(const QString &)> insert_value, std::function<void()> close_command) {
    clear(body);
    const bool shift = stored_flag(settings, SHIFT_KEY, false);
    const bool quote_lower = stored_flag(settings, QUOTE_LOWER_KEY, true);
    auto *grid = new QGridLayout(body);
    // Becomes null when the body is deleted, which the queued rebuild below checks before it uses
    // the body.
    QPointer<QWidget> guard(body);

    auto *shift_box = new QCheckBox(QStringLiteral("Shift"), body);
    shift_box->setObjectName(QStringLiteral("shift"));
    shift_box->setChecked(shift);
    auto *quote_box = new QCheckBox(QStringLiteral("Строчные в кавычках «a»"), body);
    quote_box->setObjectName(QStringLiteral("quote_lower"));
    quote_box->setChecked(quote_lower);
    auto *options = new QHBoxLayout;
    options->addWidget(shift_box);
    options->addWidget(quote_box);
    options->addStretch();
    grid->addLayout(options, 0, 0, 1, 12);
    // Stores both flags, whichever box was toggled, and does so before the rebuild, because the
    // rebuild reads them back. The capture is by value: the two callbacks must outlive this call
    // and are handed on to the next build.
    const auto changed = [=] {
        if (settings) {
            settings->set(SHIFT_KEY, shift_box->isChecked());
            settings->set(QUOTE_LOWER_KEY, quote_box->isChecked());
        }
        // Rebuilt after the click has been handled: the check box is one of the widgets destroyed.
        QMetaObject::invokeMethod(
            body,
            [=] {
                if (guard) populate_go_keyboard(guard, settings, insert_value, close_command);
            },
            Qt::QueuedConnection);
    };
    // Connected only after setChecked has run. Otherwise setting a box to its stored "on" state
    // would itself count as a change and queue a rebuild, which would set the box again and queue
    // the next one.
    QObject::connect(shift_box, &QCheckBox::toggled, body, changed);
    QObject::connect(quote_box, &QCheckBox::toggled, body, changed);

    // Column 0 holds the row's label and key i goes to column i + 1, so the ten move symbols take
    // columns 1 to 10.
    const auto row = [&](int r, const QString &label, const QList<std::pair<QString, QString>> &keys) {
        grid->addWidget(new QLabel(label, body), r, 0);
        for (int i = 0; i < keys.size(); ++i) {
            QPushButton *b = key_button(body, keys[i].first, true);
            const QString text = keys[i].second;
            // Copies the callback and the text, because the click comes long after this function
            // and its key lists are gone.
            QObject::connect(b, &QPushButton::clicked, body, [insert_value, text] { insert_value(text); });
            grid->addWidget(b, r, i + 1);
        }
    };
    const auto same = [](const QStringList &captions) {
        QList<std::pair<QString, QString>> out;
        for (const QString &c : captions) out.append({c, c});
        return out;
    };
    // Letters run on from 'a', so a count of 8 gives a to h. The caption drops the "**" that the
    // inserted text keeps: with shift on, the stone "●" and 'a' show "●A" and insert "●**A**".
    const auto labels = [&](const QString &stone, int count) {
        QList<std::pair<QString, QString>> out;
        for (int i = 0; i < count; ++i) {
            const QString token = go_label_token(QChar(char16_t(u'a' + i)), shift, quote_lower);
            QString caption = token;
            caption.remove(QStringLiteral("**"));
            out.append({stone + caption, stone + token});
        }
        return out;
    };
    row(1, QStringLiteral("Black moves"), same(black_moves()));
    row(2, QStringLiteral("White moves"), same(white_moves()));
    row(3, QStringLiteral("Stones"), same({QStringLiteral("●"), QStringLiteral("○")}));
    row(4, QStringLiteral("Marks"), marks());
    row(5, QStringLiteral("Labels"), labels({}, 8));
    row(6, QStringLiteral("Black labels"), labels(QStringLiteral("●"), 4));
    row(7, QStringLiteral("White labels"), labels(QStringLiteral("○"), 4));
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    QObject::connect(close, &QPushButton::clicked, body, [close_command] {
        // An empty std::function throws when called, so a palette without a close command simply
        // ignores the button.
        if (close_command) close_command();
    });
    grid->addWidget(close, 8, 0, 1, 11, Qt::AlignRight);
    // The empty row 9 takes up the spare height, which keeps the rows of keys together at the top
    // when the window grows.
    grid->setRowStretch(9, 1);
}

// The window must not be null. A child already marked destroyed is passed over and a new keyboard
// is made in its place.
toolkit::TopWindow *open_go_keyboard(BookTextWindow *window) {
    for (auto *open : window->findChildren<toolkit::TopWindow *>(KEYBOARD_NAME, Qt::FindDirectChildrenOnly))
        if (!open->is_destroyed()) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    auto *keyboard = new toolkit::TopWindow(window);
    keyboard->setObjectName(KEYBOARD_NAME);
    keyboard->setWindowTitle(QStringLiteral("Go Symbols"));
    keyboard->set_resizable(true, true);
    keyboard->set_min_size(620, 380);
    BookEditorSettings *settings = window->viewer.settings_manager;
    // The returned function closes this keyboard and becomes the command of the palette's Close
    // button.
    const std::function<void()> close = restore_window_geometry(keyboard, settings, KEYBOARD_GEOMETRY_KEY,
                                                                QStringLiteral("650x400"));
    auto *body = new QWidget(keyboard);
    keyboard->setCentralWidget(body);
    QPointer<BookTextWindow> owner(window);
    populate_go_keyboard(
        body, settings,
        [owner](const QString &text) {
            if (owner) owner->_insert_book_text_palette_value(text);
        },
        close);
    keyboard->show();
    return keyboard;
}

// Makes a new window on each call, unlike open_go_keyboard, and hands the inserted text to the
// caller's callback alone.
toolkit::TopWindow *open_keyboard(QWidget *parent, std::function<void(const QString &)> insert, const QString &hint) {
    // Has to be read before show_modal below, after which the keyboard itself would be the active
    // modal window.
    QPointer<QWidget> previous_grab = QApplication::activeModalWidget();
    auto *keyboard = new toolkit::TopWindow(parent);
    keyboard->setWindowTitle(QStringLiteral("Го-клавиатура"));
    auto *body = new QWidget(keyboard);
    keyboard->setCentralWidget(body);
    auto *outer = new QVBoxLayout(body);
    auto *grid = new QGridLayout;
    outer->addLayout(grid);
    const auto row = [&](int r, const QString &label, const QList<std::pair<QString, QString>> &keys) {
        grid->addWidget(new QLabel(label, body), r, 0);
        for (int i = 0; i < keys.size(); ++i) {
            QPushButton *b = key_button(body, keys[i].first, false);
            const QString text = keys[i].second;
            QObject::connect(b, &QPushButton::clicked, body, [insert, text] { insert(text); });
            grid->addWidget(b, r, i + 1);
        }
    };
    const auto same = [](const QStringList &captions) {
        QList<std::pair<QString, QString>> out;
        for (const QString &c : captions) out.append({c, c});
        return out;
    };
    row(0, QStringLiteral("Чёрные"), same(black_moves()));
    row(1, QStringLiteral("Белые"), same(white_moves()));
    row(2, QStringLiteral("Камни"), same({QStringLiteral("●"), QStringLiteral("○")}));
    row(3, QStringLiteral("Метки"), marks());
    // Plain capitals without the "**" that the palette's labels carry.
    row(4, QStringLiteral("Буквы"), same({"A", "B", "C", "D", "E", "F", "G", "H"}));

    grid->addWidget(new QLabel(QStringLiteral("Любой номер"), body), 5, 0);
    auto *number = new QSpinBox(body);
    number->setObjectName(QStringLiteral("any_number"));
    number->setRange(1, 9999);
    number->setValue(3);
    grid->addWidget(number, 5, 1, 1, 2);
    // Reads the text as typed and not the spin box's value, because an emptied field still reports
    // its last valid number. "07" inserts "●7"; an empty field or "0" sounds the bell and inserts
    // nothing.
    const auto numbered = [insert, number](const QString &stone) {
        const QString text = number->findChild<QLineEdit *>()->text().trimmed();
        // toInt alone would let a sign through, so "+5" is turned away here.
        const bool ascii_digits = !text.isEmpty() &&
                                  std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // A digit string too long for an int makes toInt return 0, which the range test then
        // rejects.
        const int value = ascii_digits ? text.toInt() : 0;
        if (!ascii_digits || value < 1 || value > 9999) {
            toolkit::bell();
            return;
        }
        insert(stone + QString::number(value));
    };
    // The number field covers columns 1 and 2, the two stone buttons columns 3–4 and 5–6.
    for (const auto &[caption, stone, column] : {std::tuple{"Чёрный", "●", 3}, std::tuple{"Белый", "○", 5}}) {
        auto *b = new QPushButton(QString::fromUtf8(caption), body);
        // Taking the focus would make the spin box tidy up its text before numbered could check
        // it.
        b->setFocusPolicy(Qt::NoFocus);
        const QString stone_text = QString::fromUtf8(stone);
        QObject::connect(b, &QPushButton::clicked, body, [numbered, stone_text] { numbered(stone_text); });
        grid->addWidget(b, 5, column, 1, 2);
    }
    auto *hint_label = new QLabel(hint, body);
    hint_label->setWordWrap(true);
    outer->addWidget(hint_label);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), body);
    outer->addWidget(close, 0, Qt::AlignRight);
    // Shared by the Close button and the window's own close request, so both hand the activation
    // back. The keyboard goes first; the earlier modal window is raised only if there was one and
    // it still exists.
    const auto close_keyboard = [keyboard, previous_grab] {
        keyboard->destroy_window();
        if (previous_grab) {
            previous_grab->raise();
            previous_grab->activateWindow();
        }
    };
    QObject::connect(close, &QPushButton::clicked, keyboard, close_keyboard);
    keyboard->on_close_request(close_keyboard);
    keyboard->show_modal();
    return keyboard;
}

} // namespace eklo::book
