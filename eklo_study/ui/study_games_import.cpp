// StudyGamesMainWindow: importing SGF games (one file, or the ".sgf" files of a folder), the help
// window with its two guides and the about box.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/sgf_import.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/study_help_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::study {

namespace {
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.ui.import"));
    return logger;
}
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }
} // namespace

// Reads one chosen file, adds it to the games database and reports its new ID. An exception on the
// way, whether from reading or from storing, ends in the log and in an error box.
void StudyGamesMainWindow::_import_sgf() {
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select SGF File");
    request.types = {{QStringLiteral("SGF files"), QStringLiteral("*.sgf")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString path = toolkit::dialogs().ask_open_file(this, request);
    // An empty path means that the file dialog was cancelled, which ends the import without a
    // message.
    if (path.isEmpty()) return;
    try {
        const qint64 game_id = games_db->add_game(read_sgf_import_text(path));
        // The list is reloaded before the message, so the new game is already listed while the box
        // is open.
        _load_game_list();
        toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                     QStringLiteral("Game imported successfully! (ID: %1)").arg(game_id));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to import game: %1").arg(what(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to import game: ") + what(e));
    }
}

// Adds the SGF files of a folder in one go. A cancelled choice ends silently, while a folder
// without such files gets a message of its own, so that it is not reported as an import of 0
// games.
void StudyGamesMainWindow::_import_folder() {
    const QString folder = toolkit::dialogs().ask_directory(this, QStringLiteral("Select Folder with SGF Files"), {});
    if (folder.isEmpty()) return;
    try {
        const QStringList files = sgf_files_in_folder(folder);
        if (files.isEmpty()) {
            toolkit::dialogs().show_info(this, QStringLiteral("Info"), QStringLiteral("No SGF files found in folder"));
            return;
        }
        const FolderImportResult result = import_sgf_files(*games_db, files);
        // Files that could not be imported come back in the result and do not raise an exception.
        // They appear only in the log; the message gives just the number of games added.
        for (const QString &failure : result.failures) log().warning(failure);
        _load_game_list();
        toolkit::dialogs().show_info(this, QStringLiteral("Success"),
                                     QStringLiteral("Imported %1 games successfully!").arg(result.added));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to import folder: %1").arg(what(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to import folder: ") + what(e));
    }
}

// Opens the help as a separate window that does not block the main one: the function returns after
// show(), and the window stays until it is closed or help is asked for again.
void StudyGamesMainWindow::_show_help() {
    // At most one help window stays open: the previous one is destroyed before its pointer is
    // replaced.
    if (help_window) help_window->destroy_window();
    auto *window = new toolkit::TopWindow(this);
    help_window = window;
    window->setWindowTitle(QStringLiteral("Eklo Study Games - Help"));
    window->resize(800, 600);
    window->set_resizable(true, true);
    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout();
    top->addWidget(new QLabel(QStringLiteral("Language:"), central));
    // Created before the language buttons, since their handlers keep this pointer, but added to
    // the layout after them so that it sits below their row.
    auto *text = new QTextEdit(central);
    text->setObjectName(QStringLiteral("guide"));
    text->setReadOnly(true);
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10));
    text->document()->setDocumentMargin(10);
    const auto language_button = [&](const QString &label, const QString &code) {
        auto *button = new QPushButton(label, central);
        button->setObjectName(QStringLiteral("guide_") + code);
        button->setMinimumWidth(toolkit::width_in_chars(button->font(), 12));
        // The label and code belong to the call, so the handler takes its own copy of the code.
        // With the text widget as context, Qt drops the connection when that widget is destroyed.
        // The code also forms the object name, such as "guide_uk".
        connect(button, &QPushButton::clicked, text, [text, code] { text->setPlainText(study_help_guide(code)); });
        top->addWidget(button);
    };
    language_button(QStringLiteral("English"), QStringLiteral("en"));
    language_button(QStringLiteral("Українська"), QStringLiteral("uk"));
    top->addStretch(1);
    layout->addLayout(top);
    // Always the English guide first, whatever the interface language.
    text->setPlainText(study_help_guide(QStringLiteral("en")));
    // The stretch of 1 gives the guide the extra height when the window grows.
    layout->addWidget(text, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    close->setObjectName(QStringLiteral("close"));
    close->setMinimumWidth(toolkit::width_in_chars(close->font(), 15));
    connect(close, &QPushButton::clicked, window, [window] { window->destroy_window(); });
    layout->addWidget(close, 0, Qt::AlignHCenter);
    window->setCentralWidget(central);
    window->show();
}

// Only the title follows the interface language; the text itself is fixed English. The study::
// prefix is needed because inside a QObject class a plain tr would find QObject::tr first.
void StudyGamesMainWindow::_show_about() {
    toolkit::dialogs().show_info(this, study::tr(QStringLiteral("about")),
                                 QStringLiteral("Eklo Study Games\nVersion 2.0.0-beta\n\nStudy professional Go games "
                                                "by active recall: full study, guess next move, sequential "
                                                "memorization and spaced repetition, with every guess kept for the "
                                                "statistics."));
}

} // namespace eklo::study
