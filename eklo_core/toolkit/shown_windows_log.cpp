/*
 * Appends a line to a file for each top-level window shown. An event filter on the application
 * object sees the events of its widgets, picks the Show events of windows, has shown_window_line()
 * format them and lets every event pass on.
 */
#include "eklo_core/toolkit/shown_windows_log.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>

namespace eklo::toolkit {

namespace {

class ShownWindowsLog : public QObject {
public:
    ShownWindowsLog(const QString &path, QObject *parent) : QObject(parent), path_(path) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        const auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip)
            return false;
        // Opened anew for each line, since closing it at the end of the scope flushes the line. If
        // the open fails, the line is dropped and the window still shows.
        QFile file(path_);
        if (file.open(QIODevice::Append)) file.write(shown_window_line(widget).toUtf8() + '\n');
        return false;
    }

private:
    QString path_;
};

QString one_line(const QString &text) { return QString(text).replace(u'\n', u' ').simplified(); }

} // namespace

QString shown_window_line(const QWidget *window) {
    // Message boxes are tested first, or they would be logged as dialogs.
    if (const auto *box = qobject_cast<const QMessageBox *>(window)) {
        const bool error = box->icon() == QMessageBox::Critical || box->icon() == QMessageBox::Warning;
        return (error ? QStringLiteral("error box ") : QStringLiteral("box ")) + one_line(box->windowTitle()) +
               QStringLiteral(": ") + one_line(box->text());
    }
    const QString kind = qobject_cast<const QMainWindow *>(window) ? QStringLiteral("window ")
                                                                   : QStringLiteral("dialog ");
    return kind + QString::fromLatin1(window->metaObject()->className()) + u' ' + one_line(window->windowTitle());
}

QObject *log_shown_windows(const QString &path) {
    // The application object must exist by now. Each call adds another filter, so two calls with
    // one path write every line twice.
    auto *log = new ShownWindowsLog(path, qApp);
    qApp->installEventFilter(log);
    return log;
}

} // namespace eklo::toolkit
