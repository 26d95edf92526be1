#pragma once
// The second step of the scanned Japanese book's workflow: the inventory's page proposal turned into
// an editable OCR review, nothing translated until a person has verified every slot's Japanese
// against the scan, and then English and Ukrainian drafts from the Codex agent, slot by slot, with
// the thesaurus's advice. Reviews and drafts are work files tied to the scan and to the reviewed
// text by fingerprints; nothing goes into the book database.
#include "eklo_core/ordered_json.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace eklo::book::translator {
class EditorAgent;
}

namespace eklo::book::workflows {

// "en" English, "uk" Ukrainian.
const QList<QPair<QString, QString>> &LANGUAGES();

QString normalize_ocr(const QString &text);
// ValueError "Expected an unreviewed book 31 pilot page with a JPG fingerprint" or "No template
// slots on this page; inspect the scan first".
core::OrderedJson prepare_review(const core::OrderedJson &pilot);
// The slots to translate, after every check of the review against its scan.
QList<core::OrderedJson> checked_source(const core::OrderedJson &review, const QString &source_jpg);
QString source_fingerprint(const core::OrderedJson &review, const QList<core::OrderedJson> &units);
core::OrderedJson matching_terms(const QList<core::OrderedJson> &units, const QString &language, const QString &path);
std::pair<QString, core::OrderedJson> translation_request(const core::OrderedJson &review,
                                                          const QList<core::OrderedJson> &units,
                                                          const QString &language, const core::OrderedJson &terms);
// Slot id to translation, in the units' order.
QList<QPair<QString, QString>> parse_translation(const QString &response, const QList<core::OrderedJson> &units);
core::OrderedJson make_draft(const core::OrderedJson &review, const QList<core::OrderedJson> &units,
                             const QString &language, const QList<QPair<QString, QString>> &translations,
                             const QString &model);

// The review's scan, joined to the scan folder; ValueError unless `jpg` is a bare file name.
QString review_scan(const QString &source, const core::OrderedJson &review);
// A work file read whole; written through a temporary file put in place only once complete.
core::OrderedJson read_book31_file(const QString &path);
void write_book31_file(const QString &path, const core::OrderedJson &value);
QString book31_review_path(const QString &work_dir, int page);
QString book31_draft_path(const QString &work_dir, int page, const QString &language);

struct Book31RunOptions {
    bool prepare = false, translate = false, refresh = false;
    QStringList languages = {QStringLiteral("en"), QStringLiteral("uk")};
    QString model;
    QString thesaurus; // empty: the data folder's
    // Made once per run when the first translation is needed (the Codex agent by default).
    std::function<std::unique_ptr<translator::EditorAgent>(const QString &model)> make_agent;
};
QList<core::OrderedJson> run_book31(const QString &source, const QString &pilot_dir, const QString &work_dir,
                                    const QList<int> &pages, const Book31RunOptions &options);

} // namespace eklo::book::workflows
