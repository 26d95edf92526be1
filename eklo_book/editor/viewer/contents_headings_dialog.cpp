/*
 * Asks for two languages in a small window and keeps the pair the user confirms. The constructor
 * fills each editable box from the record counts it is given and shows those counts beside the
 * box. apply() normalises both entries, stores them in result_ and closes the window. Cancel
 * closes it without touching result_, so an empty result means that no choice was made.
 */
#include "eklo_book/editor/viewer/contents_headings_dialog.h"

#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

namespace ch = editor::contents_headings;

// The fallback becomes the shown text even when it is not in the list. With counts for "en" and
// "ru" and the fallback "de", the list offers en and ru while the box reads de. With no counts at
// all the list holds just the fallback.
QComboBox *language_combo(QWidget *parent, const ch::LanguageCounts &counts, const QString &fallback) {
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    QStringList languages;
    for (const auto &entry : counts) languages << entry.first;
    languages.sort();
    if (languages.isEmpty()) languages << fallback;
    combo->addItems(languages);
    combo->setCurrentText(fallback);
    return combo;
}

} // namespace

ContentsHeadingsDialog::ContentsHeadingsDialog(QWidget *master, const ch::LanguageCounts &contents,
                                               const QString &contents_default, const ch::LanguageCounts &texts,
                                               const QString &text_default)
    : toolkit::TopWindow(master) {
    setWindowTitle(QStringLiteral("Insert Contents Headings"));
    resize(520, 220);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->addWidget(
        new QLabel(QString::fromUtf8("Выберите язык Contents и язык уже записанных текстовых страниц.\n"
                                     "Если текстовых записей еще нет, они будут созданы для страниц TOC."),
                   central));
    auto *grid = new QGridLayout;
    const auto row = [&](int r, const QString &label, QComboBox *combo, const ch::LanguageCounts &counts) {
        grid->addWidget(new QLabel(label, central), r, 0);
        grid->addWidget(combo, r, 1);
        auto *note = new QLabel(ch::format_language_counts(counts), central);
        note->setStyleSheet(QStringLiteral("color: grey"));
        grid->addWidget(note, r, 2);
    };
    contents_combo = language_combo(central, contents, contents_default);
    text_combo = language_combo(central, texts, text_default);
    row(0, QStringLiteral("Contents:"), contents_combo, contents);
    row(1, QStringLiteral("Text:"), text_combo, texts);
    column->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    apply_button = new QPushButton(QStringLiteral("Apply"), central);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), central);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    connect(apply_button, &QPushButton::clicked, this, [this] { apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
}

void ContentsHeadingsDialog::apply() {
    const QString contents = contents_combo->currentText().trimmed().toLower();
    const QString text = text_combo->currentText().trimmed().toLower();
    // An entry of spaces is empty after trimming. Returning here keeps the window open with both
    // entries intact, so the user can correct them.
    if (contents.isEmpty() || text.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Insert Contents Headings"),
                                        QString::fromUtf8("Укажите оба языка."));
        return;
    }
    // The pair is stored before the window goes, so code that runs on closing already finds it. An
    // entry of " RU " is stored as "ru".
    result_ = std::pair(contents, text);
    destroy_window();
}

} // namespace eklo::book
