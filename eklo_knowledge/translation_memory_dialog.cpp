/*
 * Shows the stored phrase pairs of all namespaces in a filterable table and switches their flags
 * through the phrase store. reload() fills phrases_ from the store, refresh() collects the
 * matching positions in Rows::shown, and the table then reads its cells through Rows, which holds
 * no texts of its own. A position in phrases_ doubles as row key and means nothing after the next
 * load, so a successful load has to be followed by refresh(). Typing in the filter works on the
 * loaded list alone, while a switched flag goes to the database.
 */
#include "eklo_knowledge/translation_memory_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace eklo::knowledge {

namespace {

constexpr const char *BOX_TITLE = "Translation memory";
constexpr const char *NOTE = "Saved book texts only. Correct the translation in its book, then synchronize again. "
                             "Conflicting variants are not inserted automatically.";

const core::Logger &memory_log() {
    static const core::Logger logger = core::get_logger("eklo.knowledge.translation_memory");
    return logger;
}

QString flag_text(bool on) { return on ? QStringLiteral("yes") : QStringLiteral("no"); }

} // namespace

// The shown rows: positions in the loaded list, which are also the row keys.
class TranslationMemoryDialog::Rows : public toolkit::TableSource {
public:
    // Keeps a reference, not a copy, so a later load shows through without a new Rows object. The
    // list must outlive this object: in the dialog phrases_ is declared before rows_ and so is
    // destroyed after it.
    explicit Rows(const QList<book::translator::MemoryEntry> &phrases) : phrases_(phrases) {}
    // With matches at positions 0, 3 and 7 this holds {0, 3, 7}: table row 1 has key 3 and shows
    // phrases_[3].
    std::vector<int> shown;

    int row_count() const override { return int(shown.size()); }
    int column_count() const override { return 6; }
    toolkit::RowKey row_key(int row) const override { return shown[size_t(row)]; }
    QVariant value(int row, int column) const override {
        const auto &phrase = phrases_[shown[size_t(row)]];
        switch (column) {
        case 0: return phrase.book_id;
        case 1: return phrase.page;
        case 2: return phrase.source;
        case 3: return phrase.target;
        case 4: return flag_text(phrase.enabled);
        default: return flag_text(phrase.shared);
        }
    }

private:
    const QList<book::translator::MemoryEntry> &phrases_;
};

TranslationMemoryDialog::TranslationMemoryDialog(QWidget *parent, QString namespace_,
                                                 std::shared_ptr<KnowledgePhraseStore> store)
    : toolkit::TopWindow(parent), namespace_(std::move(namespace_)),
      store_(store ? std::move(store) : std::make_shared<KnowledgePhraseStore>()),
      rows_(std::make_unique<Rows>(phrases_)) {
    setWindowTitle(QString::fromUtf8(MEMORY_WINDOW_TITLE));
    resize(1150, 650);
    auto *body = new QWidget(this);
    auto *layout = new QVBoxLayout(body);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Find phrase:"), body));
    filter_ = new QLineEdit(body);
    filter_->setFixedWidth(toolkit::width_in_chars(filter_->font(), 50));
    top->addWidget(filter_);
    auto *reload_button = new QPushButton(QStringLiteral("Reload"), body);
    top->addWidget(reload_button);
    top->addStretch(1);
    layout->addLayout(top);

    table_ = new toolkit::ModelTable({{"book", "BOOK", 50},
                                      {"page", "PAGE", 50},
                                      {"ru", "RU", 430},
                                      {"uk", "UK", 430},
                                      {"enabled", "ENABLED", 65},
                                      {"shared", "SHARED", 65}},
                                     body);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->set_source(rows_.get());
    layout->addWidget(table_, 1);

    auto *bottom = new QHBoxLayout;
    auto *enable_button = new QPushButton(QStringLiteral("Enable / disable selected"), body);
    auto *share_button = new QPushButton(QStringLiteral("Share / unshare across books"), body);
    bottom->addWidget(enable_button);
    bottom->addWidget(share_button);
    bottom->addStretch(1);
    layout->addLayout(bottom);

    auto *note = new QLabel(QString::fromLatin1(NOTE), body);
    note->setWordWrap(true);
    note->setMaximumWidth(1080);
    layout->addWidget(note);
    caller_area_ = new QVBoxLayout;
    layout->addLayout(caller_area_);
    setCentralWidget(body);

    connect(filter_, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(reload_button, &QPushButton::clicked, this, [this] { reload(); });
    connect(enable_button, &QPushButton::clicked, this, [this] { toggle_selected(QStringLiteral("enabled")); });
    connect(share_button, &QPushButton::clicked, this, [this] { toggle_selected(QStringLiteral("shared")); });
    // Comes last because a load ends in refresh(), which reads filter_ and table_.
    reload();
}

// table_ is a child widget, deleted by the QWidget base destructor after the members, rows_
// included, are gone. Detaching the source first keeps the table from reading a destroyed Rows.
TranslationMemoryDialog::~TranslationMemoryDialog() {
    // The table reads the rows until it is gone.
    table_->set_source(nullptr);
}

void TranslationMemoryDialog::reload() {
    try {
        // The assignment happens only once load_all() has returned, so after an exception phrases_
        // and the positions in shown still belong together.
        phrases_ = store_->load_all();
    } catch (const std::exception &e) {
        memory_log().warning(QStringLiteral("Translation memory could not be loaded: %1").arg(e.what()));
        toolkit::dialogs().show_error(this, BOX_TITLE,
                                      "Knowledge database is unavailable. Book translations were not changed.");
        return;
    }
    refresh();
}

void TranslationMemoryDialog::refresh() {
    const QString filter = filter_->text().toCaseFolded();
    rows_->shown.clear();
    for (int i = 0; i < phrases_.size(); ++i) {
        const auto &phrase = phrases_[i];
        // Joining the texts lets one filter span both: source "дім" with target "будинок" matches
        // "ім буд".
        if (filter.isEmpty() || (phrase.source + ' ' + phrase.target).toCaseFolded().contains(filter))
            rows_->shown.push_back(i);
    }
    rows_->keys_changed();
    table_->reload();
}

// The store inverts a flag rather than setting it, so a mixed selection stays mixed: yes, no
// becomes no, yes. phrases_ is left alone until the loop is done, which keeps the selected keys
// valid. Rows are saved one by one, so a failure at the third leaves the first two saved.
void TranslationMemoryDialog::toggle_selected(const QString &field) {
    for (const toolkit::RowKey key : table_->selection()) {
        const auto &phrase = phrases_[int(key)];
        try {
            // The row's own namespace is passed, not the dialog's namespace_, since the list
            // covers all namespaces.
            store_->toggle(phrase.namespace_, phrase.entry_id, field);
        } catch (const std::exception &e) {
            memory_log().warning(QStringLiteral("Translation memory setting not saved: %1").arg(e.what()));
            toolkit::dialogs().show_error(this, BOX_TITLE, "Could not save this memory setting.");
            return;
        }
    }
    reload();
}

} // namespace eklo::knowledge
