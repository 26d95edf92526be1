#pragma once
// The window over the translation memory: every phrase of every book, filtered as the user types,
// with the enabled and shared flags switched for the selected rows. Corrections are made in the
// books themselves, so the window edits nothing else.
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_knowledge/translation_memory.h"

#include <QLineEdit>
#include <QList>
#include <QVBoxLayout>
#include <memory>

namespace eklo::knowledge {

inline constexpr const char *MEMORY_WINDOW_TITLE = "Knowledge — Translation memory (RU → UK)";

class TranslationMemoryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Loads at once. Without a store, a store on the knowledge database.
    explicit TranslationMemoryDialog(QWidget *parent = nullptr, QString namespace_ = {},
                                     std::shared_ptr<KnowledgePhraseStore> store = nullptr);
    ~TranslationMemoryDialog() override;

    // Loads every phrase again and refreshes the list; on failure an error box, and the list
    // keeps its rows.
    void reload();
    // Fills the list with the loaded phrases whose source and target, joined by one space,
    // contain the filter text, ignoring case.
    void refresh();
    // Toggles "enabled" or "shared" of each selected row, then loads again; the first failure
    // shows an error box and stops without loading.
    void toggle_selected(const QString &field);

    QLineEdit *filter_field() const { return filter_; }
    toolkit::ModelTable *table() const { return table_; }
    // Where a caller adds its own widgets, below the note.
    QVBoxLayout *caller_area() const { return caller_area_; }
    const QList<book::translator::MemoryEntry> &phrases() const { return phrases_; }
    const QString &book_namespace() const { return namespace_; }

private:
    class Rows;

    QString namespace_;
    std::shared_ptr<KnowledgePhraseStore> store_;
    QList<book::translator::MemoryEntry> phrases_;
    std::unique_ptr<Rows> rows_;
    QLineEdit *filter_ = nullptr;
    toolkit::ModelTable *table_ = nullptr;
    QVBoxLayout *caller_area_ = nullptr;
};

} // namespace eklo::knowledge
