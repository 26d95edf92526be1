#include "eklo_book/thesaurus/thesaurus.h"

#include "eklo_book/text/terminology.h"
#include "eklo_book/thesaurus/thesaurus_entry_dialog.h"
#include "eklo_book/thesaurus/thesaurus_merge.h"
#include "eklo_book/thesaurus/thesaurus_merge_dialog.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_knowledge/thesaurus_sync.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::thesaurus {

namespace {

const QString TITLE = QStringLiteral("Тезаурус");
const QString MERGE_TITLE = QStringLiteral("Merge cards");

const core::Logger &log() {
    static const core::Logger logger(QStringLiteral("eklo.book.thesaurus"));
    return logger;
}

// What the search looks in: every preferred term (empty ones too), every alias and the note.
QString search_text(const ThesaurusEntry &entry) {
    QStringList parts;
    for (const QString &code : language_codes()) parts << term_of(entry.terms, code);
    for (const auto &[code, list] : entry.aliases) parts += list;
    parts << entry.note;
    return full_case_fold(parts.join(u' '));
}

} // namespace

SixLanguageThesaurusDialog::SixLanguageThesaurusDialog(QWidget *parent, const QString &path_, const QString &geometry,
                                                       std::function<void(const QString &)> on_geometry_changed)
    : toolkit::TopWindow(parent), entries(load_thesaurus(path_)), path(path_),
      schedule_sync([](const QString &file) { knowledge::schedule_default_thesaurus_sync(file); }),
      known_file_(thesaurus_snapshot(path_)), on_geometry_changed_(std::move(on_geometry_changed)) {
    setWindowTitle(QStringLiteral("Шестиязычный тезаурус"));
    if (geometry.isEmpty() || !set_geometry_string(geometry)) resize(1180, 620);
    set_min_size(780, 380);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("Поиск:"), central));
    auto *search = new QLineEdit(central);
    search->setObjectName(QStringLiteral("search"));
    search->setFixedWidth(QFontMetrics(search->font()).averageCharWidth() * 38);
    toolkit::bind(query, search);
    bar->addWidget(search);
    bar->addStretch(1);
    merge_button = new QPushButton(QStringLiteral("Merge cards…"), central);
    delete_button = new QPushButton(QStringLiteral("Удалить"), central);
    edit_button = new QPushButton(QStringLiteral("Изменить"), central);
    add_button = new QPushButton(QStringLiteral("Добавить"), central);
    for (QPushButton *button : {add_button, edit_button, delete_button, merge_button}) bar->addWidget(button);
    layout->addLayout(bar);

    QList<toolkit::TreeColumn> columns;
    for (const auto &[code, label] : LANGUAGES()) columns << toolkit::TreeColumn{code, label, 145, 20, true};
    columns << toolkit::TreeColumn{QStringLiteral("note"), QStringLiteral("Примечание"), 220, 20, true};
    tree = new toolkit::TreeTable(columns, false, central);
    tree->set_select_mode(toolkit::SelectMode::Extended);
    layout->addWidget(tree, 1);
    file_label = new QLabel(QStringLiteral("Файл: ") + path, central);
    file_label->setStyleSheet(QStringLiteral("color: grey"));
    layout->addWidget(file_label);
    setCentralWidget(central);

    query.trace(this, [this](const QString &) { refresh(); });
    tree->on_heading_click(this, [this](const QString &column) {
        if (column != QStringLiteral("note")) sort_by(column);
    });
    tree->on_double_click(this, [this](const QString &iid, const QString &) {
        if (!iid.isEmpty()) edit_selected();
    });
    connect(add_button, &QPushButton::clicked, this, &SixLanguageThesaurusDialog::add_entry);
    connect(edit_button, &QPushButton::clicked, this, &SixLanguageThesaurusDialog::edit_selected);
    connect(delete_button, &QPushButton::clicked, this, &SixLanguageThesaurusDialog::delete_selected);
    connect(merge_button, &QPushButton::clicked, this, &SixLanguageThesaurusDialog::merge_selected);
    on_close_request([this] { close_window(); });
    refresh();
}

void SixLanguageThesaurusDialog::refresh() {
    const QString filter = full_case_fold(query.get().trimmed());
    tree->setUpdatesEnabled(false);
    tree->clear_rows();
    const QStringList codes = language_codes();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const ThesaurusEntry &entry = entries[i];
        if (!filter.isEmpty() && !search_text(entry).contains(filter)) continue;
        QStringList values;
        for (const QString &code : codes) values << entry.forms(code).join(QStringLiteral("; "));
        values << entry.note;
        tree->insert(QString(), -1, QString::number(i), QString(), values);
    }
    tree->setUpdatesEnabled(true);
}

void SixLanguageThesaurusDialog::sort_by(const QString &language) {
    const bool descending = sorted_language_ == language && sorted_descending_next_;
    QList<std::pair<QString, ThesaurusEntry>> keyed;
    for (const ThesaurusEntry &entry : entries) keyed.append({full_case_fold(term_of(entry.terms, language)), entry});
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto &a, const auto &b) {
        return descending ? b.first < a.first : a.first < b.first;
    });
    entries.clear();
    for (auto &[key, entry] : keyed) entries << std::move(entry);
    sorted_language_ = language;
    sorted_descending_next_ = !descending;
    refresh();
}

QStringList SixLanguageThesaurusDialog::selected_rows() const { return tree->selection(); }

void SixLanguageThesaurusDialog::add_entry() {
    EntryDialog editor(this);
    editor.exec();
    if (!editor.result) return;
    entries << *editor.result;
    save_or_report();
}

void SixLanguageThesaurusDialog::edit_selected() {
    const QStringList rows = selected_rows();
    if (rows.isEmpty()) return;
    const qsizetype index = rows.first().toLongLong();
    if (index < 0 || index >= entries.size()) return;
    EntryDialog editor(this, index);
    editor.exec();
    if (!editor.result) return;
    ThesaurusEntry edited = *editor.result;
    edited.entry_id = entries[index].entry_id;
    entries[index] = edited;
    save_or_report();
}

void SixLanguageThesaurusDialog::delete_selected() {
    const QStringList rows = selected_rows();
    if (rows.isEmpty()) return;
    const qsizetype index = rows.first().toLongLong();
    if (index < 0 || index >= entries.size()) return;
    if (!toolkit::dialogs().ask_yes_no(this, TITLE, QStringLiteral("Удалить выбранный термин?"))) return;
    entries.removeAt(index);
    save_or_report();
}

void SixLanguageThesaurusDialog::merge_selected() {
    QList<qsizetype> originals;
    for (const QString &row : selected_rows()) originals << row.toLongLong();
    if (originals.size() < 2) {
        toolkit::dialogs().show_info(this, MERGE_TITLE, QStringLiteral("Select two or more cards with Ctrl or Shift."));
        return;
    }
    _merge_cards(originals);
}

bool SixLanguageThesaurusDialog::_merge_cards(const QList<qsizetype> &originals,
                                              const std::optional<QList<ThesaurusEntry>> &candidates) {
    // What this window last read or wrote, not the file as it is now: a save of another window made
    // before the merge would otherwise be overwritten as well.
    const std::optional<QByteArray> snapshot = known_file_;
    QList<ThesaurusEntry> reviewed;
    if (candidates) reviewed = *candidates;
    else
        for (qsizetype index : originals) reviewed << entries.value(index);
    MergeDialog review(this, reviewed);
    review.exec();
    if (!review.result) return false;
    try {
        const MergeWrite outcome = write_merge(path, entries, originals, *review.result, snapshot);
        if (!outcome.conflicts.isEmpty()) {
            toolkit::dialogs().show_warning(this, MERGE_TITLE,
                                            QStringLiteral("Other cards also contain these forms:\n") +
                                                outcome.conflicts.join(u'\n'));
            return false;
        }
        if (outcome.changed) {
            toolkit::dialogs().show_error(
                this, MERGE_TITLE, QStringLiteral("Thesaurus changed in another window. Reopen it before merging."));
            return false;
        }
        known_file_ = thesaurus_snapshot(path);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, MERGE_TITLE, e.message());
        return false;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, MERGE_TITLE, QString::fromUtf8(e.what()));
        return false;
    }
    refresh();
    try {
        schedule_sync(path);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not schedule thesaurus synchronization: ") + QString::fromUtf8(e.what()));
    }
    return true;
}

void SixLanguageThesaurusDialog::_save() {
    if (thesaurus_snapshot(path) != known_file_) {
        refresh();
        throw core::ValueError(QStringLiteral("Thesaurus changed in another window. Reopen it before saving."));
    }
    try {
        save_thesaurus(path, entries);
    } catch (...) {
        refresh();
        throw;
    }
    known_file_ = thesaurus_snapshot(path);
    refresh();
    try {
        schedule_sync(path);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not schedule thesaurus synchronization: ") + QString::fromUtf8(e.what()));
    }
}

bool SixLanguageThesaurusDialog::save_or_report() {
    try {
        _save();
        return true;
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, TITLE, e.message());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
    return false;
}

void SixLanguageThesaurusDialog::close_window() {
    if (on_geometry_changed_) on_geometry_changed_(geometry_string());
    destroy_window();
}

} // namespace eklo::book::thesaurus
