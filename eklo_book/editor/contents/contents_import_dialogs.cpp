/*
 * Asks the user for the two inputs of a contents import: raw text to read entries from, and
 * consent to a list of candidates. Each dialog builds its widgets in the constructor, records the
 * answer in a member and then closes. Nothing is parsed or written to the database here; the
 * caller reads result() and acts on it.
 */
#include "eklo_book/editor/contents/contents_import_dialogs.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor {

namespace {

// Hands the new buttons back through the pointer references, so a dialog's button members are null
// until this has run and the connect calls must come after it. The row itself has no owner until
// the caller adds it to a layout.
QHBoxLayout *button_row(QWidget *parent, QPushButton *&first, const QString &first_text, QPushButton *&second) {
    auto *row = new QHBoxLayout;
    row->addStretch();
    first = new QPushButton(first_text, parent);
    second = new QPushButton(QStringLiteral("Cancel"), parent);
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

} // namespace

PasteContentsDialog::PasteContentsDialog(QWidget *master) : toolkit::TopWindow(master) {
    setWindowTitle(QStringLiteral("Generate Contents from Text"));
    resize(760, 520);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(
        QStringLiteral("Paste TOC text. Supported: Title pg004, Title p. 4, Title стр. 4, Title .... 4."), central));
    text = new QPlainTextEdit(central);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(text, 1);
    column->addLayout(button_row(central, parse_button, QStringLiteral("Parse"), cancel_button));
    setCentralWidget(central);
    connect(parse_button, &QPushButton::clicked, this, [this] { parse(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

void PasteContentsDialog::parse() {
    const QString pasted = text->toPlainText();
    if (pasted.trimmed().isEmpty()) {
        toolkit::dialogs().show_warning(this, windowTitle(), QStringLiteral("Please paste TOC text first."));
        return;
    }
    // Only the blank test uses trimmed text. The result keeps the text as pasted, so indentation
    // and line breaks reach the caller.
    result_ = pasted;
    destroy_window();
}

ContentsPreviewDialog::ContentsPreviewDialog(QWidget *master, const QString &title,
                                             const QList<contents_import::Candidate> &candidates)
    : toolkit::TopWindow(master) {
    setWindowTitle(title);
    resize(760, 460);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(QStringLiteral("Found %1 TOC candidates.").arg(candidates.size()), central));
    list = new toolkit::TreeTable({{QStringLiteral("page"), QStringLiteral("Page"), 70},
                                   {QStringLiteral("level"), QStringLiteral("Level"), 70},
                                   {QStringLiteral("title"), QStringLiteral("Title"), 560, 20, true}},
                                  false, central);
    // The cells follow the column order page, level, title: a candidate on page 12 at level 2
    // named "Methods" becomes "12", "2", "Methods". The rows are collected first and inserted in
    // one call.
    QList<toolkit::TreeTable::NewRow> rows;
    for (const contents_import::Candidate &c : candidates)
        rows.append({QString(), QString(), {QString::number(c.num_page), QString::number(c.level), c.name}, {}});
    list->insert_rows(QString(), -1, rows);
    column->addWidget(list, 1);
    column->addLayout(button_row(central, apply_button, QStringLiteral("Apply All"), cancel_button));
    setCentralWidget(central);
    // The only place that sets applied_, so closing the window in another way counts as a refusal.
    connect(apply_button, &QPushButton::clicked, this, [this] {
        applied_ = true;
        destroy_window();
    });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

} // namespace eklo::book::editor
