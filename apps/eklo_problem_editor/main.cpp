// The problem editor alone on SGF files.
#include "apps/eklo_program_hooks/problem_editor_hooks.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>

int main(int argc, char **argv) {
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("eklo_problem_editor"));
    eklo::programs::install_problem_editor_hooks(QStringLiteral(EKLO_BOOK_EDITOR_PATH));
    // The window deletes itself when it is closed.
    auto *window = new eklo::problems::input::VedavAdaredidWindow(nullptr);
    // Closing the window ends the event loop started below, and main() returns its exit code.
    QObject::connect(window, &eklo::toolkit::TopWindow::closed, &app, &QApplication::quit);
    window->show();
    const QStringList args = QApplication::arguments();
    // The first argument is the program itself, so a file is named only from size 2 on; further
    // arguments are not read.
    if (args.size() > 1) {
        // The load follows show(), so a failure is reported over the open window and the program
        // goes on with it.
        try {
            window->editor().load_sgf_file(args.at(1));
        } catch (const eklo::core::Error &e) {
            // The two-argument arg() fills both places in one pass, so a path that itself contains
            // %2 stays as it is.
            eklo::toolkit::dialogs().show_error(window, QStringLiteral("Open SGF"),
                                                QStringLiteral("Cannot open %1:\n%2").arg(args.at(1), e.message()));
        } catch (const std::exception &e) {
            eklo::toolkit::dialogs().show_error(window, QStringLiteral("Open SGF"),
                                                QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        }
    }
    return QApplication::exec();
}
