#pragma once
// The corrections window: reviewed translation advice for a source word or phrase (other forms,
// preferred translation, translations to avoid, a note, examples), each rule enabled or retired and
// valid for every book or for one.
#include "eklo_book/editor/translator/translation_corrections.h"
#include "eklo_core/toolkit/top_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace eklo::book::translator {

using LanguagePair = QPair<QString, QString>; // (source, target)

class CorrectionsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    CorrectionsDialog(QWidget *owner, std::shared_ptr<CorrectionStore> store,
                      const std::optional<QString> &namespace_ = std::nullopt, qint64 book_id = 0, int page = 0,
                      const std::optional<JsonRecord> &seed = std::nullopt,
                      const LanguagePair &pair = {QStringLiteral("ru"), QStringLiteral("uk")});

    LanguagePair languages() const;
    void refresh();
    void fill(const JsonRecord &rule);
    void select();
    void save();
    void open_thesaurus();

    std::shared_ptr<CorrectionStore> store;
    const std::optional<QString> namespace_;
    const qint64 book_id;
    const int page;
    JsonRecord editing; // empty: a new rule
    QStringList shown;  // rule ids by row

    QComboBox *pair_choice = nullptr;
    QTreeWidget *list = nullptr;
    QMap<QString, QPlainTextEdit *> fields; // by rule key
    QCheckBox *enabled = nullptr, *book_only = nullptr;
    QPushButton *new_button = nullptr, *thesaurus_button = nullptr, *save_button = nullptr;
    // Mirrors the thesaurus into the corpus after a save in the thesaurus window; by default in the
    // background.
    std::function<void(const QString &)> schedule_thesaurus_sync;
};

// The owner's corrections window, raised when it still exists, else opened over the store beside
// `config_file`; nothing (after an error box) when it cannot be opened.
CorrectionsDialog *open_dictionary(QWidget *owner, const QString &config_file,
                                   const std::optional<QString> &namespace_ = std::nullopt, qint64 book_id = 0,
                                   int page = 0,
                                   const LanguagePair &pair = {QStringLiteral("ru"), QStringLiteral("uk")});

} // namespace eklo::book::translator
