// The PDF viewer of the book tools, alone: an empty viewer on a hidden root window. The program
// ends when the viewer closes.
//
//   eklo_pdf_viewer
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"
#include "eklo_core/toolkit/application.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

int main(int argc, char **argv) {
    eklo::toolkit::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Eklo PDF Viewer"));
    QWidget root; // hidden: the viewer's parent
    QPointer<eklo::book::pdf_viewer::PDFViewerWindow> viewer = eklo::book::pdf_viewer::open_pdf_viewer(&root);
    if (!viewer || viewer->is_destroyed()) return 1;
    QObject::connect(viewer.data(), &eklo::toolkit::TopWindow::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    return QApplication::exec();
}
