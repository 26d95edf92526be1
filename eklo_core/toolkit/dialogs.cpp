/*
 * Puts Qt's modal dialogs behind a replaceable service. dialogs() returns the installed object or
 * else one static QtDialogs, whose methods block until the user has answered. Messages and
 * questions go through run_box, which returns the pressed button for the caller to compare. File
 * dialogs share the filter text and start path rules, and the prompts turn a cancelled Qt result
 * into nullopt. An installed object is held by plain pointer, so it must live until another one
 * replaces it.
 */
#include "eklo_core/toolkit/dialogs.h"

#include "eklo_core/toolkit/scheduler.h"

#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace eklo::toolkit {

namespace {
Dialogs *current = nullptr;

// The switch has no default, so a compiler can warn when a new kind is not handled. The return
// after it serves only values outside the enumeration.
QMessageBox::Icon icon_of(MessageKind kind) {
    switch (kind) {
    case MessageKind::Info: return QMessageBox::Information;
    case MessageKind::Warning: return QMessageBox::Warning;
    case MessageKind::Error: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A short message makes a narrow box, whose title a window manager cuts ("Login s... essful"):
// the box is kept wide enough for its title in a title bar's bold font beside the bar's icon and
// buttons.
void keep_room_for_title(QMessageBox &box) {
    // Relies on QMessageBox laying itself out in a grid. With another layout the box simply keeps
    // its own width.
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid) return;
    QFont bold = box.font();
    bold.setBold(true);
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + TITLE_BAR_ROOM;
    // An empty row below the last one, spanning all columns: it has no height of its own but
    // forces the width. A title 200 pixels wide asks for 350. The layout takes ownership of the
    // spacer.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int run_box(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &message,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    QMessageBox box(icon, title, message, buttons, parent);
    // By default Qt guesses the format, and a message containing angle brackets could be drawn as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(default_button);
    // Measures the window title, so it has to follow the constructor that sets it and precede
    // exec().
    keep_room_for_title(box);
    return box.exec();
}
} // namespace

Dialogs &dialogs() {
    static QtDialogs qt;
    return current ? *current : qt;
}

// The returned pointer is null when the Qt dialogs were in use, so passing it back later restores
// the earlier state in either case.
Dialogs *install_dialogs(Dialogs *d) {
    Dialogs *previous = current;
    current = d;
    return previous;
}

QString file_filter(const FileTypes &types) {
    QStringList parts;
    for (const auto &[label, patterns] : types) {
        QString p = patterns;
        // A lone asterisk also matches names without a dot. The pattern is changed in a copy,
        // since the caller's list is const.
        p.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        parts << QStringLiteral("%1 (%2)").arg(label, p);
    }
    return parts.join(QStringLiteral(";;"));
}

// An empty path stays empty, so a cancelled dialog is still recognised as cancelled. "game" with
// "sgf" or ".sgf" gives "game.sgf", while "game.v2" is kept because "v2" already counts as a
// suffix.
QString with_default_extension(const QString &path, const QString &extension) {
    if (path.isEmpty() || extension.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return extension.startsWith(u'.') ? path + extension : path + u'.' + extension;
}

QString auto_close_button_text(int seconds_left) {
    return QStringLiteral("OK (закроется через %1с)").arg(seconds_left);
}

void QtDialogs::show_message(QWidget *parent, MessageKind kind, const QString &title, const QString &message) {
    run_box(parent, icon_of(kind), title, message, QMessageBox::Ok, QMessageBox::Ok);
}

// The default answer only decides which button Return presses. Closing the box or pressing Escape
// counts as No, even when Yes is the default.
bool QtDialogs::ask_yes_no(QWidget *parent, const QString &title, const QString &message,
                           DefaultAnswer default_answer) {
    return run_box(parent, QMessageBox::Question, title, message, QMessageBox::Yes | QMessageBox::No,
                   default_answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

std::optional<bool> QtDialogs::ask_yes_no_cancel(QWidget *parent, const QString &title, const QString &message) {
    const int r = run_box(parent, QMessageBox::Question, title, message,
                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (r == QMessageBox::Yes) return true;
    if (r == QMessageBox::No) return false;
    return std::nullopt;
}

bool QtDialogs::ask_ok_cancel(QWidget *parent, const QString &title, const QString &message) {
    return run_box(parent, QMessageBox::Question, title, message, QMessageBox::Ok | QMessageBox::Cancel,
                   QMessageBox::Ok) == QMessageBox::Ok;
}

void QtDialogs::show_auto_close(QWidget *parent, MessageKind, const QString &title, const QString &message,
                                int seconds) {
    // The warning box looks exactly like the information box.
    QDialog box(parent);
    box.setWindowTitle(title);
    box.setModal(true);
    box.setFixedSize(400, 150);
    auto *layout = new QVBoxLayout(&box);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *label = new QLabel(message, &box);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFixedWidth(350);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    // A negative time is treated as zero, and with zero the method returns below without showing
    // the box.
    int left = std::max(seconds, 0);
    auto *ok = new QPushButton(auto_close_button_text(left), &box);
    ok->setDefault(true);
    ok->setFocus();
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
    // A std::function, so that the lambda can name itself to schedule the next second. It holds
    // the locals by reference, which works because exec() keeps this method running while the box
    // is open. With 2 seconds the button shows 2, then 1, and the second tick closes the box.
    std::function<void()> tick = [&] {
        if (--left <= 0) {
            box.accept();
            return;
        }
        ok->setText(auto_close_button_text(left));
        scheduler().after(&box, 1000, tick);
    };
    if (left <= 0) return;
    scheduler().after(&box, 1000, tick);
    // Centres the box on the primary screen, not over its parent. The offset is half of the fixed
    // 400 by 150 size and must change with it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - QPoint(200, 75));
    box.exec();
}

QString QtDialogs::ask_open_file(QWidget *parent, const FileRequest &r) {
    // Without a file name the dialog gets the directory alone and opens there with no name filled
    // in.
    const QString start = r.initial_file.isEmpty() ? r.initial_dir : QDir(r.initial_dir).filePath(r.initial_file);
    return QFileDialog::getOpenFileName(parent, r.title, start, file_filter(r.types));
}

QStringList QtDialogs::ask_open_files(QWidget *parent, const FileRequest &r) {
    // Uses only the directory; initial_file has no effect when several files are asked for.
    return QFileDialog::getOpenFileNames(parent, r.title, r.initial_dir, file_filter(r.types));
}

QString QtDialogs::ask_save_file(QWidget *parent, const FileRequest &r) {
    const QString start = r.initial_file.isEmpty() ? r.initial_dir : QDir(r.initial_dir).filePath(r.initial_file);
    return with_default_extension(QFileDialog::getSaveFileName(parent, r.title, start, file_filter(r.types)),
                                  r.default_extension);
}

QString QtDialogs::ask_directory(QWidget *parent, const QString &title, const QString &initial_dir) {
    return QFileDialog::getExistingDirectory(parent, title, initial_dir);
}

std::optional<QColor> QtDialogs::ask_color(QWidget *parent, const QString &title, const QColor &initial) {
    // Qt reports a cancelled colour dialog by an invalid colour, the only sign of it here. Note
    // that the initial colour comes before the parent in this call.
    const QColor c = QColorDialog::getColor(initial, parent, title);
    if (!c.isValid()) return std::nullopt;
    return c;
}

std::optional<int> QtDialogs::ask_integer(QWidget *parent, const QString &title, const QString &prompt, int initial,
                                          int minimum, int maximum) {
    bool ok = false;
    // On cancel Qt hands back the initial number, which looks like an answer, so only ok tells the
    // two apart. The 1 is the step of the arrows.
    const int v = QInputDialog::getInt(parent, title, prompt, initial, minimum, maximum, 1, &ok);
    if (!ok) return std::nullopt;
    return v;
}

std::optional<QString> QtDialogs::ask_string(QWidget *parent, const QString &title, const QString &prompt,
                                             const QString &initial, bool password) {
    bool ok = false;
    // An accepted empty text is returned as an empty string, distinct from the nullopt of a
    // cancel, so ok is checked instead of the text.
    const QString v = QInputDialog::getText(parent, title, prompt, password ? QLineEdit::Password : QLineEdit::Normal,
                                            initial, &ok);
    if (!ok) return std::nullopt;
    return v;
}

} // namespace eklo::toolkit
