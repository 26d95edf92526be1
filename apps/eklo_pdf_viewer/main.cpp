// The PDF viewer of the book tools, alone, on a hidden root window. Its "Create Eklo Book..." adds
// the prepared PDF as a new book to the active bookshelf (the sample bookshelf of the build tree, or
// one the user picks, when the data folder has no profile yet) and opens it in the book editor. The
// program ends when the viewer closes (after the new book's editor has been started); a book that
// could not be made leaves the viewer open.
//
//   eklo_pdf_viewer [FILE.pdf]
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_book/shell/new_book_host.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QWidget>

namespace {

// The book editor beside this program: in the same folder once installed, in its own folder of
// the build tree.
QString book_editor_program() {
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &candidate : {here.filePath(QStringLiteral("eklo_book_editor")),
                                     here.filePath(QStringLiteral("../eklo_book_editor/eklo_book_editor"))}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable()) return file.canonicalFilePath();
    }
    return {};
}

// The sample bookshelf that the build makes beside the programs.
QString sample_bookshelf() {
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../../data/sample_bookshelf/bookshelf.db"));
}

void open_in_book_editor(QWidget *parent, const eklo::book::BookEntry &book) {
    const QString editor = book_editor_program();
    if (!editor.isEmpty() && QProcess::startDetached(editor, {QStringLiteral("--book"), QString::number(book.book_id)}))
        return;
    eklo::toolkit::dialogs().show_info(parent, QStringLiteral("Create Eklo Book"),
                                       QStringLiteral("The book '%1' (ID %2) was added to the bookshelf.\n"
                                                      "Open it in the book editor.")
                                           .arg(book.name)
                                           .arg(book.book_id));
}

} // namespace

int main(int argc, char **argv) {
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Eklo PDF Viewer"));
    const QStringList arguments = QApplication::arguments().mid(1);
    QWidget root; // hidden: the viewer's parent
    bool creating = false;
    const eklo::book::pdf_viewer::CreateBookCallback host = eklo::book::book_creation_host(
        &root, [&root](const eklo::book::BookEntry &book) { open_in_book_editor(&root, book); }, sample_bookshelf());
    QPointer<eklo::book::pdf_viewer::PDFViewerWindow> viewer = new eklo::book::pdf_viewer::PDFViewerWindow(
        &root, arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).absoluteFilePath(), std::nullopt,
        [&creating, host](const QString &path, const std::optional<QString> &password) {
            if (!host(path, password)) return false;
            creating = true;
            QApplication::quit();
            return true;
        });
    if (!viewer || viewer->is_destroyed()) return 1;
    viewer->show();
    // A viewer closed without a book ends the program on a later turn of the event loop.
    QObject::connect(viewer.data(), &eklo::toolkit::TopWindow::closed, &root, [&root, &creating] {
        eklo::toolkit::scheduler().after(&root, 0, [&root, &creating] {
            eklo::toolkit::scheduler().after(&root, 0, [&creating] {
                if (!creating) QApplication::quit();
            });
        });
    });
    return QApplication::exec();
}
