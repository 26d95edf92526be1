/*
 * Builds a fixed-size window with a combo box of language codes and passes the chosen code to a
 * function given by the caller. Saving calls that function first; only its normal return sets the
 * saved flag and closes the window, while an exception shows a box and keeps the window open for
 * another try. Cancelling closes without setting the flag, so the caller can tell the two endings
 * apart.
 */
#include "eklo_book/editor/viewer/book_language_dialog.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

const QStringList &BOOK_LANGUAGE_CODES() {
    static const QStringList codes = {"ru", "uk", "en", "ja", "zh", "ko"};
    return codes;
}

BookLanguageDialog::BookLanguageDialog(QWidget *master, const QString &current,
                                       std::function<void(const QString &)> store)
    : toolkit::TopWindow(master), store_(std::move(store)) {
    setWindowTitle(QStringLiteral("Book Language"));
    auto *body = new QWidget(this);
    setCentralWidget(body);
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("Primary language of this book. It is used as the default\n"
                                                "for the WUD generator, text and TOC tools."),
                                 body));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Language:"), body));
    language_combo = new QComboBox(body);
    language_combo->addItems(BOOK_LANGUAGE_CODES());
    // The combo box is not editable, so only a code from the list can be selected here. For
    // another one, such as "de", the first entry, "ru", stays selected and is what Save would
    // store.
    language_combo->setCurrentText(current);
    language_combo->setMinimumContentsLength(8);
    row->addWidget(language_combo);
    row->addStretch(1);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), body);
    save_button = new QPushButton(QStringLiteral("Save"), body);
    buttons->addWidget(cancel_button);
    buttons->addWidget(save_button);
    column->addLayout(buttons);
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    adjustSize();
    set_resizable(false, false);
}

void BookLanguageDialog::save() {
    const QString code = language_combo->currentText().trimmed().toLower();
    if (code.isEmpty()) return;
    try {
        store_(code);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Book Language"),
                                      QStringLiteral("Could not save language:\n") + core::error_text(e));
        return;
    }
    // Set before the window is destroyed, so code that reacts to the closing already sees the
    // result.
    saved_ = true;
    destroy_window();
}

} // namespace eklo::book
