#pragma once
// The thesaurus window: every card of the six-language thesaurus with search, sorting by a language,
// adding, editing, deleting and merging; each change saved whole, then mirrored into the corpus.
#include "eklo_book/thesaurus/thesaurus_definitions_dialog.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_core/toolkit/variable.h"

#include <QByteArray>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <optional>

namespace eklo::book::thesaurus {

class SixLanguageThesaurusDialog : public toolkit::TopWindow {
    Q_OBJECT
    friend class SixLanguageThesaurusDialogTestPeer;
    // An entry dialog's save merges the cards it names.
    friend class EntryDialog;

public:
    // Loads the cards from `path` (a file that cannot be loaded is thrown: no window opens).
    SixLanguageThesaurusDialog(QWidget *parent, const QString &path, const QString &geometry = {},
                               std::function<void(const QString &)> on_geometry_changed = {});

    toolkit::StringVar query;
    QList<ThesaurusEntry> entries;
    const QString path;
    toolkit::TreeTable *tree = nullptr;
    QPushButton *add_button = nullptr, *edit_button = nullptr, *delete_button = nullptr, *merge_button = nullptr;
    QLabel *file_label = nullptr;
    // Opens a definition's source page or diagram from the definitions windows of the cards.
    OpenDefinitionSource open_definition_source;
    // Mirrors the saved file into the corpus; by default in the background.
    std::function<void(const QString &)> schedule_sync;

    void refresh();
    void sort_by(const QString &language);
    void add_entry();
    void edit_selected();
    void delete_selected();
    void merge_selected();
    // _save() with its refusal or failure shown in the box "Тезаурус"; the list keeps the change.
    bool save_or_report();
    void close_window();

private:
    // The cards at `originals` (indices into `entries`) replaced by the merge window's card, reviewed
    // over `candidates` (the originals when not given). True when the merged card was saved.
    bool _merge_cards(const QList<qsizetype> &originals, const std::optional<QList<ThesaurusEntry>> &candidates = {});
    // Writes `entries`, unless the file changed since this window last read or wrote it (another
    // window saved): then the change stays unsaved and ValueError says so.
    void _save();

    QStringList selected_rows() const;
    std::optional<QByteArray> known_file_;
    std::function<void(const QString &)> on_geometry_changed_;
    QString sorted_language_;
    bool sorted_descending_next_ = false;
};

// The read-only card view, modal; returns when it is closed.
void show_term_card(QWidget *parent, const ThesaurusEntry &entry, const OpenDefinitionSource &open_source = {});

} // namespace eklo::book::thesaurus

namespace eklo::book {
using thesaurus::SixLanguageThesaurusDialog;
}
