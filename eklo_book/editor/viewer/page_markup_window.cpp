/*
 * Builds a window that stays on top and is driven entirely from outside: the caller creates it
 * with a status and a command, appends output as it arrives and enables Close at the end. Nothing
 * here runs the command or watches it.
 */
#include "eklo_book/editor/viewer/page_markup_window.h"

#include <QFont>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

PageMarkupWindow::PageMarkupWindow(QWidget *master, const QString &status, const QString &command)
    : toolkit::TopWindow(master) {
    setWindowTitle(QStringLiteral("Gemini Markup"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    status_ = new QLabel(status, central);
    status_->setWordWrap(true);
    column->addWidget(status_);
    log_ = new QPlainTextEdit(central);
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    QFont mono(QStringLiteral("Consolas"), 9);
    mono.setStyleHint(QFont::Monospace);
    log_->setFont(mono);
    // Ten text lines of the font set just above, so the font has to be applied before its metrics
    // are read.
    log_->setMinimumHeight(log_->fontMetrics().lineSpacing() * 10);
    log_->setPlainText(QStringLiteral("Command:\n") + command + QStringLiteral("\n\n"));
    column->addWidget(log_, 1);
    close_ = new QPushButton(QStringLiteral("Close"), central);
    close_->setEnabled(false);
    connect(close_, &QPushButton::clicked, this, [this] { destroy(); });
    column->addWidget(close_, 0, Qt::AlignRight);
    setCentralWidget(central);
    resize(680, 300);
}

void PageMarkupWindow::set_status(const QString &text) { status_->setText(text); }

void PageMarkupWindow::append_log(const QString &text) {
    // Text goes in at the cursor, which a click can move even in a read-only log, so it is sent to
    // the end first. No line break is added: "ab" and then "c" read "abc".
    log_->moveCursor(QTextCursor::End);
    log_->insertPlainText(text);
    log_->moveCursor(QTextCursor::End);
}

void PageMarkupWindow::set_close_enabled(bool enabled) { close_->setEnabled(enabled); }
QString PageMarkupWindow::status() const { return status_->text(); }
QString PageMarkupWindow::log_text() const { return log_->toPlainText(); }
bool PageMarkupWindow::close_enabled() const { return close_->isEnabled(); }

} // namespace eklo::book
