// The book editor. Without arguments it reopens the last book of "book_editor_config.json" (in the
// working folder) or shows the book selector over the active database profile.
//
//   eklo_book_editor [--shelf FILE] [--book ID]
//   eklo_book_editor translate-book --book ID [--config FILE]
//   eklo_book_editor chinese-book export|translate|report|apply [options]
//   eklo_book_editor clean-text INPUT [--output FILE] [--no-backup] [--profile NAME] [--regular-start-page N]
//
// --shelf makes a SQLite bookshelf the active profile ("Bookshelf file", saved in the book tools'
// data folder); --book opens that book instead of the last one.
#include "apps/eklo_book_editor/reader_diagram_window.h"
#include "apps/eklo_program_hooks/problem_editor_hooks.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/profiles/diagram_profile_dialog.h"
#include "eklo_book/editor/profiles/inline_placement_dialog.h"
#include "eklo_book/editor/recognition/batch_recognition_worker.h"
#include "eklo_book/editor/translator/headless_commands.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/shell/eklo_book_editor.h"
#include "eklo_book/text/window/markup_tools.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_knowledge/translation_memory.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace {

namespace pd = eklo::book::editor::diagram_profile_dialog;

pd::ProfileHost profile_host(eklo::book::BookViewer &viewer) {
    if (!viewer.book_id) throw eklo::core::ValueError(QStringLiteral("Open a book from the database first."));
    const int pages = viewer.doc ? viewer.doc->page_count() : 0;
    return {*viewer.book_id, viewer.settings_manager.get(), pages, viewer.current_page_index + 1, {}};
}

// The caption chooser of the text window's "Dia" over the open book's profile.
void install_diagram_profile_windows() {
    eklo::book::install_caption_chooser([](QWidget *parent, int page, int number) -> std::optional<QString> {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *viewer = qobject_cast<eklo::book::BookViewer *>(window); viewer && viewer->book_id)
                return pd::choose_caption(parent, profile_host(*viewer), page, number);
        throw eklo::core::ValueError(QStringLiteral("Open a book from the database first."));
    });
    eklo::book::install_placement_opener(
        [](QWidget *owner, std::optional<qint64> book_id, int page, std::function<void()> rebuild) {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *viewer = qobject_cast<eklo::book::BookViewer *>(window); viewer && viewer->book_id) {
                    eklo::book::editor::inline_placements::placement_dialog(
                        owner, {viewer->settings_manager.get(), book_id.value_or(*viewer->book_id), page, rebuild});
                    return;
                }
            throw eklo::core::ValueError(QStringLiteral("Open a book from the database first."));
        });
}

} // namespace

int main(int argc, char **argv) {
    // The classic batch recognises each diagram in a child process of this program.
    QStringList worker_arguments;
    for (int i = 1; i < argc; ++i) worker_arguments.append(QString::fromLocal8Bit(argv[i]));
    if (eklo::book::is_batch_recognition_worker_call(worker_arguments)) {
        eklo::toolkit::Application worker(argc, argv); // the markup reader draws text
        // The recognisers' notes would only fill the pipe the editor reads; warnings still pass.
        eklo::core::configure_logging({.level = eklo::core::LogLevel::Warning});
        return eklo::book::run_batch_recognition_worker(worker_arguments);
    }
    // Headless runs need no window; the previews' lettering needs the font database.
    if (eklo::book::translator::is_headless_command(worker_arguments)) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication headless(argc, argv);
        QTextStream out(stdout), err(stderr);
        return eklo::book::translator::run_headless_command(worker_arguments, out, err);
    }
    if (!worker_arguments.isEmpty() && worker_arguments.first() == QStringLiteral("clean-text")) {
        QTextStream out(stdout), err(stderr);
        return eklo::book::editor::text_cleaners::clean_text_main(worker_arguments.mid(1), out, err);
    }
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Eklo Book Editor"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The book editor of the Eklo suite"));
    parser.addHelpOption();
    const QCommandLineOption shelf_option(QStringLiteral("shelf"), QStringLiteral("A SQLite bookshelf to work on."),
                                          QStringLiteral("file"));
    const QCommandLineOption book_option(QStringLiteral("book"), QStringLiteral("The book to open."),
                                         QStringLiteral("id"));
    parser.addOption(shelf_option);
    parser.addOption(book_option);
    parser.process(app);

    try {
        if (parser.isSet(shelf_option)) {
            const QString shelf = QFileInfo(parser.value(shelf_option)).absoluteFilePath();
            try {
                eklo::book::check_bookshelf_file(shelf);
            } catch (const eklo::core::Error &e) {
                std::fprintf(stderr, "%s\n", qPrintable(e.message()));
                return 2;
            }
            eklo::book::activate_bookshelf_file(shelf);
        }
        if (parser.isSet(book_option)) {
            bool ok = false;
            const qint64 id = parser.value(book_option).toLongLong(&ok);
            if (!ok) {
                std::fprintf(stderr, "Not a book id: %s\n", qPrintable(parser.value(book_option)));
                return 2;
            }
            eklo::book::BookEditorSettings().set(QStringLiteral("last_book_id"), double(id));
        }
    } catch (const eklo::core::Error &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    eklo::knowledge::install_knowledge_phrase_store();
    eklo::book::install_reader_diagram_window();
    eklo::book::install_diagram_viewer();
    eklo::book::BookViewer::install_recognition_windows();
    install_diagram_profile_windows();
    // The problem editor hosted here offers the same windows as the program of its own.
    eklo::programs::install_problem_editor_hooks(QCoreApplication::applicationFilePath());
    eklo::book::launch_book_editor();
    return 0;
}
