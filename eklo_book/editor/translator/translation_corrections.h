#pragma once
// Reviewed lexical advice shared across books ("translation_corrections.sqlite3"): preferred
// translations, forms to avoid, notes and examples. Rules travel to providers as hints and give
// warnings; they never replace text.
#include "eklo_book/editor/translator/json_record.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace eklo::book::translator {

const QList<QPair<QString, QString>> &LANGUAGE_PAIRS();
QString pair_label(const QString &source, const QString &target);

class CorrectionStore {
public:
    explicit CorrectionStore(QString path);
    const QString &path() const { return path_; }

    QList<JsonRecord> load(const std::optional<QString> &namespace_ = std::nullopt, bool active = false,
                           const QString &source_language = QStringLiteral("ru"),
                           const QString &target_language = QStringLiteral("uk")) const;
    // ValueError "Enter the source word/phrase and the preferred translation." for a rule
    // without either; the stored rule otherwise.
    JsonRecord save(const JsonRecord &rule) const;
    // The superseded versions of a rule, oldest first.
    QList<JsonRecord> history(const QString &id) const;

private:
    QString path_;
};

QList<JsonRecord> correction_hints(const QList<JsonRecord> &rules);
QStringList correction_issues(const QString &source, const QString &target, const QList<JsonRecord> &rules);

} // namespace eklo::book::translator
