/*
 * Lets the user pick one spelling per language and builds the merged card from those picks. The
 * constructor fills one drop-down list per language from merge_forms, and merge() reads them back
 * and passes them to merged_entry. The outcome is left in `result`, and nothing is written to disk
 * here.
 */
#include "eklo_book/thesaurus/thesaurus_merge_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace eklo::book::thesaurus {

MergeDialog::MergeDialog(QWidget *parent, const QList<ThesaurusEntry> &entries) : QDialog(parent), entries_(entries) {
    setWindowTitle(QStringLiteral("Merge thesaurus cards"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Merge %1 cards. Select the preferred spelling for each language.\n"
                                                "Other spellings become synonyms. Notes from every card are retained.")
                                     .arg(entries_.size()),
                                 this));
    auto *grid = new QGridLayout;
    int row = 0;
    for (const auto &[code, label] : LANGUAGES()) {
        auto *box = new QComboBox(this);
        box->setEditable(false);
        box->setMinimumWidth(QFontMetrics(box->font()).averageCharWidth() * 55);
        const QStringList forms = merge_forms(entries_, code);
        // A language without forms gets one blank item, so merge() passes an empty text for it,
        // which merged_entry accepts as no term.
        if (forms.isEmpty()) box->addItem(QString());
        else box->addItems(forms);
        // The first form is the default, the same one merged_entry takes when no choice is given.
        box->setCurrentIndex(0);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(box, row, 1);
        choices.insert(code, box);
        ++row;
    }
    layout->addLayout(grid);
    preview = new QPlainTextEdit(this);
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics metrics(preview->font());
    preview->setMinimumSize(metrics.averageCharWidth() * 70, metrics.lineSpacing() * 12);
    preview->setPlainText(merge_preview(entries_));
    // The stretch factor gives the spare height to the preview when the window grows.
    layout->addWidget(preview, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    merge_button = new QPushButton(QStringLiteral("Merge and save"), this);
    bottom->addWidget(cancel_button);
    bottom->addWidget(merge_button);
    layout->addLayout(bottom);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(merge_button, &QPushButton::clicked, this, &MergeDialog::merge);
}

void MergeDialog::merge() {
    QMap<QString, QString> preferred;
    // Every language is passed, even when its selection was left alone. The boxes are not
    // editable, so each text is one of the offered forms or the blank item.
    for (auto it = choices.begin(); it != choices.end(); ++it) preferred.insert(it.key(), it.value()->currentText());
    try {
        // An exception leaves `result` unassigned, for instance when the window was opened with
        // fewer than two cards.
        result = merged_entry(entries_, preferred);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Merge"), e.message());
        return;
    }
    // Reached only once `result` is set, so a caller that sees the dialog accepted through this
    // button can read the card.
    accept();
}

} // namespace eklo::book::thesaurus
