#pragma once
// The card editor of the thesaurus window: one card's terms, English, Russian and Ukrainian
// synonyms, note and definitions, with a look-up of exact and similar forms 250 ms after typing.
// Conflicting forms hand the card to the owner's merge.
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::thesaurus {

class SixLanguageThesaurusDialog;

class EntryDialog : public QDialog {
    Q_OBJECT
public:
    // `original_index`: the edited card's place in the owner's list, nothing for a new card.
    EntryDialog(SixLanguageThesaurusDialog *owner, std::optional<qsizetype> original_index = {});
    ~EntryDialog() override;

    std::optional<ThesaurusEntry> result;
    std::optional<ThesaurusEntry> original;
    QJsonObject definitions;

    QMap<QString, QLineEdit *> term_edits;       // by language code
    QMap<QString, QPlainTextEdit *> alias_boxes; // en, ru, uk
    QPlainTextEdit *note_box = nullptr;
    QLabel *lookup_status = nullptr;
    toolkit::TreeTable *matches_list = nullptr;
    QPushButton *open_match_button = nullptr, *definitions_button = nullptr, *save_button = nullptr,
                *cancel_button = nullptr;

    void queue_lookup(const QString &language, const QString &text);
    void run_lookup();
    void open_match();
    void edit_definitions();
    void save_card();

protected:
    void done(int r) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void queue_alias_lookup(const QString &language);
    QList<qsizetype> conflicting_cards(const ThesaurusEntry &candidate) const;

    SixLanguageThesaurusDialog *owner_;
    std::optional<qsizetype> original_index_;
    std::optional<toolkit::TimerId> pending_;
    QString lookup_language_, lookup_text_;
    QList<qsizetype> shown_matches_; // indices into the owner's list, in the shown order
};

} // namespace eklo::book::thesaurus
