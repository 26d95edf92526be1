/*
 * Lets the user browse, add and edit the correction rules of one language pair at a time. The list
 * shows what the store returns, and `shown` holds the rule id of each row, so the two must change
 * together. Selecting a row reads the rule again and puts it in the form; `editing` keeps the
 * whole record, including members the form does not display. Saving merges the form into that
 * record, writes it and rebuilds the list. `open_dictionary()` finds or creates the window for an
 * owner and builds the store next to the translation sessions.
 */
#include "eklo_book/editor/translator/translation_corrections_dialog.h"

#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_knowledge/thesaurus_sync.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// Each key is at once the JSON member, the object name of the text box and its key in `fields`.
// The order here is the order of the rows, and both the constructor and `save()` walk this list,
// so a new text member needs only an entry here to be shown and stored.
const QList<QPair<QString, QString>> FORM = {
    {QStringLiteral("source"), QStringLiteral("Source base word / phrase")},
    {QStringLiteral("forms"), QStringLiteral("Other source forms (semicolon-separated)")},
    {QStringLiteral("preferred"), QStringLiteral("Preferred translation / alternatives")},
    {QStringLiteral("avoid"), QStringLiteral("Avoid these translations (semicolon-separated)")},
    {QStringLiteral("note"), QStringLiteral("Meaning / usage note")},
    {QStringLiteral("ru_example"), QStringLiteral("Source example")},
    {QStringLiteral("uk_example"), QStringLiteral("Corrected translation example")},
};

// The position in this list is also the index in the combo box, and `languages()` relies on that.
const QList<QPair<LanguagePair, QString>> PAIRS = {
    {{QStringLiteral("ru"), QStringLiteral("uk")}, QStringLiteral("RU → UK")},
    {{QStringLiteral("cn"), QStringLiteral("en")}, QStringLiteral("CN → EN")},
    {{QStringLiteral("cn"), QStringLiteral("uk")}, QStringLiteral("CN → UK")},
};

const char *const WINDOW_NAME = "_translation_corrections_window";

// Anything but a JSON boolean, including a missing member, gives `fallback`.
bool flag(const JsonRecord &rule, const QString &key, bool fallback) {
    const QJsonValue v = rule.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

} // namespace

// The thesaurus sync is held in a replaceable callback whose default schedules the real one.
// `seed` may prefill the form, and its hidden members also reach the saved rule through `editing`.
CorrectionsDialog::CorrectionsDialog(QWidget *owner, std::shared_ptr<CorrectionStore> store_,
                                     const std::optional<QString> &namespace__, qint64 book_id_, int page_,
                                     const std::optional<JsonRecord> &seed, const LanguagePair &pair)
    : toolkit::TopWindow(owner), store(std::move(store_)), namespace_(namespace__), book_id(book_id_), page(page_),
      schedule_thesaurus_sync([](const QString &path) { knowledge::schedule_default_thesaurus_sync(path); }) {
    setWindowTitle(QStringLiteral("Translation corrections"));
    resize(1000, 760);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Language pair"), central));
    pair_choice = new QComboBox(central);
    for (const auto &[languages, label] : PAIRS) pair_choice->addItem(label);
    pair_choice->setMinimumContentsLength(12);
    // A pair that is not in the list leaves the first entry, RU → UK, selected.
    for (int i = 0; i < PAIRS.size(); ++i)
        if (PAIRS[i].first == pair) pair_choice->setCurrentIndex(i);
    top->addWidget(pair_choice);
    top->addStretch(1);
    layout->addLayout(top);

    list = new QTreeWidget(central);
    list->setHeaderLabels({QStringLiteral("Source"), QStringLiteral("Preferred translation"), QStringLiteral("Scope"),
                           QStringLiteral("Enabled")});
    list->setRootIsDecorated(false);
    list->setColumnWidth(0, 260);
    list->setColumnWidth(1, 320);
    list->setColumnWidth(2, 120);
    list->setFixedHeight(QFontMetrics(list->font()).lineSpacing() * 9 + 8);
    layout->addWidget(list);

    auto *grid = new QGridLayout;
    int row = 0;
    for (const auto &[key, label] : FORM) {
        auto *field = new QPlainTextEdit(central);
        field->setObjectName(key);
        field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Example sentences get three lines of height and the other texts two.
        const int lines = key.endsWith(QLatin1String("_example")) ? 3 : 2;
        field->setFixedHeight(QFontMetrics(field->font()).lineSpacing() * lines + 2 * field->frameWidth() + 8);
        grid->addWidget(new QLabel(label, central), row, 0, Qt::AlignTop);
        grid->addWidget(field, row, 1);
        fields.insert(key, field);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    enabled = new QCheckBox(QStringLiteral("Enabled"), central);
    enabled->setChecked(true);
    book_only = new QCheckBox(QStringLiteral("Use only in this book"), central);
    // Without a namespace there is no book to bind a rule to, so the box cannot be ticked by the
    // user.
    book_only->setEnabled(namespace_.has_value());
    layout->addWidget(enabled);
    layout->addWidget(book_only);
    layout->addWidget(
        new QLabel(QStringLiteral("Agents match inflected forms by meaning and conjugate in context. Rules "
                                  "do not replace text literally.\nAdd irregular forms explicitly for "
                                  "local warnings. Uncheck Enabled to retire a rule."),
                   central));
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    new_button = new QPushButton(QStringLiteral("New"), central);
    thesaurus_button = new QPushButton(QStringLiteral("Thesaurus…"), central);
    save_button = new QPushButton(QStringLiteral("Save correction"), central);
    buttons->addWidget(new_button);
    buttons->addWidget(thesaurus_button);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    layout->addLayout(buttons);
    setCentralWidget(central);

    // The signals are connected only after the pair has been chosen and the widgets exist, so
    // setting up the combo box does not trigger a refresh. Changing the pair also clears the form;
    // otherwise a rule of the previous pair would stay in `editing` and be saved under its old
    // languages.
    connect(pair_choice, &QComboBox::currentIndexChanged, this, [this] {
        refresh();
        fill(JsonRecord());
    });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { select(); });
    connect(new_button, &QPushButton::clicked, this, [this] { fill(JsonRecord()); });
    connect(thesaurus_button, &QPushButton::clicked, this, [this] { open_thesaurus(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    // The first load is explicit because no signal has fired yet.
    refresh();
    fill(seed.value_or(JsonRecord()));
}

// An index of -1, which means no selection, is treated as the first pair.
LanguagePair CorrectionsDialog::languages() const {
    return PAIRS.value(std::max(0, pair_choice->currentIndex())).first;
}

// If loading fails, the error is shown and the list ends up empty. Disabled rules are loaded too,
// so that a retired rule can be found and enabled again.
void CorrectionsDialog::refresh() {
    const LanguagePair pair = languages();
    QList<JsonRecord> rules;
    try {
        rules = store->load(namespace_, false, pair.first, pair.second);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translation corrections"), core::error_text(e));
    }
    // Clearing the list can change the selection. Blocking its signals keeps `select()` from
    // running while the rows and `shown` are out of step.
    QSignalBlocker quiet(list);
    list->clear();
    shown.clear();
    for (const JsonRecord &rule : rules) {
        const QString id = rule.text(QStringLiteral("id"));
        // A repeated id gets no second row, and since the id and the row are added together, row n
        // always belongs to `shown[n]`.
        if (shown.contains(id)) continue;
        shown << id;
        new QTreeWidgetItem(
            list, {rule.text(QStringLiteral("source")), rule.text(QStringLiteral("preferred")),
                   flag(rule, QStringLiteral("book_only"), false)
                       ? QStringLiteral("Book %1").arg(rule.value(QStringLiteral("book_id")).toInteger())
                       : QStringLiteral("All books"),
                   flag(rule, QStringLiteral("enabled"), true) ? QStringLiteral("Yes") : QStringLiteral("No")});
    }
}

// An empty record starts a new rule: the texts are cleared, Enabled is ticked and the book-only
// box is not. As `editing` then has no id, the next save creates one.
void CorrectionsDialog::fill(const JsonRecord &rule) {
    editing = rule;
    for (auto it = fields.begin(); it != fields.end(); ++it) it.value()->setPlainText(rule.text(it.key()));
    enabled->setChecked(flag(rule, QStringLiteral("enabled"), true));
    book_only->setChecked(flag(rule, QStringLiteral("book_only"), false));
}

// The rule is looked up by id in a fresh load, so the form gets the stored version and not the
// shortened list row. With no selection, or when the rule is no longer returned, the form stays as
// it was.
void CorrectionsDialog::select() {
    const QList<QTreeWidgetItem *> chosen = list->selectedItems();
    if (chosen.isEmpty()) return;
    const int row = list->indexOfTopLevelItem(chosen.first());
    if (row < 0 || row >= shown.size()) return;
    const LanguagePair pair = languages();
    try {
        for (const JsonRecord &rule : store->load(namespace_, false, pair.first, pair.second))
            if (rule.text(QStringLiteral("id")) == shown[row]) {
                fill(rule);
                return;
            }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translation corrections"), core::error_text(e));
    }
}

void CorrectionsDialog::save() {
    // Starting from the edited record keeps its id, and with it the link to the stored rule and
    // its history.
    JsonRecord rule = editing;
    for (const auto &[key, label] : FORM) rule.set(key, fields.value(key)->toPlainText().trimmed());
    rule.set(QStringLiteral("enabled"), enabled->isChecked());
    rule.set(QStringLiteral("book_only"), book_only->isChecked());
    const LanguagePair pair = languages();
    // Languages, namespace, book and page are filled in only when absent, so editing a rule from
    // another page keeps the page where it was first recorded.
    if (!rule.contains(QStringLiteral("source_language"))) rule.set(QStringLiteral("source_language"), pair.first);
    if (!rule.contains(QStringLiteral("target_language"))) rule.set(QStringLiteral("target_language"), pair.second);
    if (!rule.contains(QStringLiteral("namespace")))
        rule.set(QStringLiteral("namespace"), namespace_ ? QJsonValue(*namespace_) : QJsonValue(QJsonValue::Null));
    if (!rule.contains(QStringLiteral("book_id"))) rule.set(QStringLiteral("book_id"), book_id);
    if (!rule.contains(QStringLiteral("page"))) rule.set(QStringLiteral("page"), page);
    // `load()` compares the namespace of book-only rules, so a rule restricted here has to take
    // this book's namespace, even if it already carried another.
    if (book_only->isChecked() && namespace_) rule.set(QStringLiteral("namespace"), *namespace_);
    try {
        // The returned record holds the generated id; without keeping it, a second click on Save
        // would add another rule. On an error `editing` is unchanged and the typed text stays in
        // the form.
        editing = store->save(rule);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translation corrections"), core::error_text(e));
        return;
    }
    refresh();
    // The row is searched by id because a saved rule moves to the end of the load order, so its
    // earlier row number no longer applies.
    const int row = int(shown.indexOf(editing.text(QStringLiteral("id"))));
    if (row >= 0) {
        // Selecting the row would otherwise call `select()` and load the rule into the form a
        // second time.
        QSignalBlocker quiet(list);
        list->setCurrentItem(list->topLevelItem(row));
    }
}

// Two steps up from the store file give the folder: a store at
// /data/sessions/translation_corrections.sqlite3 leads to /data/book_six_language_thesaurus.json.
void CorrectionsDialog::open_thesaurus() {
    // The thesaurus beside the folder that holds the store.
    const QString path = QFileInfo(QFileInfo(store->path()).absolutePath()).absolutePath() +
                         QStringLiteral("/book_six_language_thesaurus.json");
    try {
        auto *window = new thesaurus::SixLanguageThesaurusDialog(this, path);
        // An empty callback leaves the thesaurus window's own sync setting in place.
        if (schedule_thesaurus_sync) window->schedule_sync = schedule_thesaurus_sync;
        // The search starts from the text now in the source box, whether or not it has been saved.
        window->query.set(fields.value(QStringLiteral("source"))->toPlainText());
        window->show();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Thesaurus"), core::error_text(e));
    }
}

// An owner has one such window at a time. When it already exists, it is brought to the front as it
// stands, and the namespace, page and pair passed in are not applied to it. Without an owner there
// is nothing to search, so each call builds a new window. The result is null when creation fails,
// after the error has been shown.
CorrectionsDialog *open_dictionary(QWidget *owner, const QString &config_file, const std::optional<QString> &namespace_,
                                   qint64 book_id, int page, const LanguagePair &pair) {
    if (owner)
        for (auto *existing :
             owner->findChildren<CorrectionsDialog *>(QString::fromLatin1(WINDOW_NAME), Qt::FindDirectChildrenOnly))
            if (!existing->is_destroyed()) {
                existing->show();
                existing->raise();
                existing->activateWindow();
                return existing;
            }
    // The store's constructor creates the folder and opens the database, so an unusable path ends
    // up in the handler below.
    try {
        // An empty `config_file` means the book editor's default configuration file. The path is
        // made absolute before the sessions folder is derived from it.
        const QString config = QFileInfo(config_file.isEmpty() ? core::book_editor_config_file() : config_file)
                                   .absoluteFilePath();
        auto store = std::make_shared<CorrectionStore>(translation_sessions_dir(config) +
                                                       QStringLiteral("/translation_corrections.sqlite3"));
        auto *window = new CorrectionsDialog(owner, store, namespace_, book_id, page, std::nullopt, pair);
        // The search at the top of this function finds windows by this name, so a window without
        // it would be opened twice.
        window->setObjectName(QString::fromLatin1(WINDOW_NAME));
        window->show();
        return window;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(owner, QStringLiteral("Translation corrections"), core::error_text(e));
        return nullptr;
    }
}

} // namespace eklo::book::translator
