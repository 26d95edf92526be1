#pragma once
// The merge window: the preferred spelling of each language chosen among the cards' forms, the cards
// reviewed, the merged card built on "Merge and save" (the thesaurus window writes it).
#include "eklo_book/thesaurus/thesaurus_merge.h"

#include <QComboBox>
#include <QDialog>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace eklo::book::thesaurus {

class MergeDialog : public QDialog {
    Q_OBJECT
public:
    MergeDialog(QWidget *parent, const QList<ThesaurusEntry> &entries);

    std::optional<ThesaurusEntry> result;
    QMap<QString, QComboBox *> choices; // by language code
    QPlainTextEdit *preview = nullptr;
    QPushButton *merge_button = nullptr, *cancel_button = nullptr;

    // "Merge and save": the error box "Merge" and the window stays open on a failure.
    void merge();

private:
    QList<ThesaurusEntry> entries_; // copies: the caller's cards stay as they are
};

} // namespace eklo::book::thesaurus
