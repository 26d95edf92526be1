/*
 * Shows the progress of a whole-book extraction and tells the caller, through the result of
 * report, whether to go on. The stop button, closing and rejecting all set one flag, which report
 * reads after pending events have run. While running is set, the window stays open.
 */
#include "eklo_book/generator/book_text_source_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::generator {

BookTextSourceProgress::BookTextSourceProgress(QWidget *owner) : QDialog(owner) {
    setWindowTitle(QStringLiteral("Extract Text — Whole Book"));
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    label = new QLabel(QStringLiteral("Preparing…"));
    label->setMinimumWidth(QFontMetrics(label->font()).averageCharWidth() * 70);
    column->addWidget(label);
    bar = new QProgressBar;
    bar->setFixedWidth(420);
    bar->setRange(0, 1);
    bar->setValue(0);
    column->addWidget(bar);
    stop_button = new QPushButton(QStringLiteral("Stop After Current Page"));
    connect(stop_button, &QPushButton::clicked, this, [this] { stop_asked_ = true; });
    column->addWidget(stop_button, 0, Qt::AlignRight);
}

bool BookTextSourceProgress::report(int done, int total) {
    label->setText(QStringLiteral("Extracted %1 of %2. Progress is saved after each page.").arg(done).arg(total));
    // A total of 0 would give the range 0 to 0, which Qt draws as a busy bar, so the maximum is at
    // least 1. The bar ignores values beyond its range, so report(7, 5) sets 5.
    bar->setMaximum(std::max(total, 1));
    bar->setValue(std::min(done, std::max(total, 1)));
    QCoreApplication::processEvents();
    return !stop_asked_;
}

void BookTextSourceProgress::closeEvent(QCloseEvent *event) {
    // Closing asks for the stop; the extraction's caller destroys the window afterwards.
    stop_asked_ = true;
    if (running) event->ignore();
    else QDialog::closeEvent(event);
}

// Escape arrives here without passing through closeEvent.
void BookTextSourceProgress::reject() {
    stop_asked_ = true;
    if (!running) QDialog::reject();
}

} // namespace eklo::book::generator
