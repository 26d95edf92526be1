// The problem entries of the reader window and what problem mode reads of it.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_reader/auth/flask_users_repository.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/settings_dialog.h"

#include <QPointer>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.problems"));
    return logger;
}

const QString NO_PROBLEMS = QStringLiteral("This book has no problems that can be solved in the Vuvaro.");

} // namespace

// There is one controller for the main window and its text windows. A text window has reader_owner
// set and goes to the owner's _problem_controller, so its own stays empty. The first call creates
// the controller, so code here goes through this method and does not read the field directly.
ProblemController &ReaderWindowUI::_controller() {
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    if (!root._problem_controller) root._problem_controller = std::make_unique<ProblemController>(root);
    return *root._problem_controller;
}

// A null result means the user has already been told to open a book, so callers just return.
ProblemController *ReaderWindowUI::_problem_controller_or_none() {
    if (!db_manager || !book_id) {
        _info_box(QStringLiteral("Problems"), QStringLiteral("Open a book first."));
        return nullptr;
    }
    return &_controller();
}

// The pointer is borrowed from the users repository. Null means there is no repository or it has
// no client, which _problem_progress() takes as having no server.
const ServerAuthClient *ReaderWindowUI::problem_server_client() const {
    return app.users_repo ? app.users_repo->client.get() : nullptr;
}

// Works from the main window whichever window calls it, so the marks change in every open text
// window and in the shared PDF viewer together.
void ReaderWindowUI::refresh_problem_marks() {
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    QList<ReaderWindowUI *> windows{&root};
    for (const auto &w : root.text_windows)
        if (w) windows << w.data();
    for (ReaderWindowUI *w : windows) {
        // The try stands inside the loop so that a page that fails to refresh in one window does
        // not keep the others from refreshing.
        try {
            if (w->diagram_display_mode.get() == QLatin1String("diagrams")) w->_refresh_inline_page();
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("Could not refresh problem marks: ") + QString::fromUtf8(e.what()));
        }
    }
    if (auto *viewer = qobject_cast<PDFViewerWindow *>(root._shared_pdf_viewer.data());
        viewer && !viewer->is_destroyed())
        viewer->draw_problem_marks();
}

void ReaderWindowUI::_solve_problems() {
    if (ProblemController *controller = _problem_controller_or_none()) {
        try {
            controller->solve_from_page(this);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Could not open the problem solver: ") + QString::fromUtf8(e.what()));
            _error_box(QStringLiteral("Problems"), QString::fromUtf8(e.what()));
        }
    }
}

void ReaderWindowUI::_problem_training() {
    if (ProblemController *controller = _problem_controller_or_none()) {
        try {
            controller->start_training(this);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Could not open the problem training: ") + QString::fromUtf8(e.what()));
            _error_box(QStringLiteral("Problem training"), QString::fromUtf8(e.what()));
        }
    }
}

void ReaderWindowUI::_problem_progress() {
    ProblemController *controller = _problem_controller_or_none();
    if (!controller) return;
    // This text is taken before the sync and serves as the fallback if the summary is empty
    // afterwards.
    QString text = controller->summary_text(this);
    if (text.isEmpty()) text = NO_PROBLEMS;
    QPointer<ReaderWindowUI> self(this);
    // Reads the summary again when it runs, so results the sync brought in are shown. The weak
    // pointer covers a window closed in the meantime.
    const auto show = [self, text] {
        if (!self) return;
        QString fresh = self->_controller().summary_text(self.data());
        self->_info_box(QStringLiteral("Problem progress"), fresh.isEmpty() ? text : fresh);
    };
    // Without a server there is no sync to wait for.
    if (!problem_server_client()) {
        show();
        return;
    }
    // A child of the window, so it dies with it and `guard` becomes null. If the window lives on,
    // the object is deleted after the box has been shown.
    auto *context = new QObject(this);
    QPointer<QObject> guard(context);
    // Called on the sync's thread: `guard` is looked at on the toolkit thread only.
    controller->sync([guard, show](bool) {
        // The sync's bool result is ignored, so the progress box follows a failed sync too.
        core::call_on_main_thread(guard, [guard, show] {
            toolkit::scheduler().after(guard.data(), 0, [guard, show] {
                show();
                // Checked again because the window, and this child with it, may be gone by the
                // time show() returns.
                if (guard) guard->deleteLater();
            });
        });
    });
}

void ReaderWindowUI::_problem_settings() {
    // Takes the controller without the open-book check, so the settings can be opened before any
    // book.
    auto *dialog = new ProblemSettingsDialog(*this, _controller());
    dialog->show();
}

} // namespace eklo::reader
