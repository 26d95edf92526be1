#pragma once
// The dictionary file "book_text_autoreplace.json" shared with the abbreviations: its reading and
// writing (through "<name>.tmp"), and the stored OCR rules' loading, saving, deleting and import.
#include "eklo_book/text/ocr_dictionary.h"
#include "eklo_core/ordered_json.h"

#include <QList>
#include <optional>

namespace eklo::book::ocr_dictionary {

// The file's mapping: a missing file is version 2 with empty "entries" and "ocr_rules"; a bare
// list is version 1 with that list as "entries"; anything else, or text that is not JSON,
// ValueError "Неверный формат словаря". Members keep their order.
core::OrderedJson read_payload(const QString &path);
// UTF-8 JSON, non-ASCII kept, indent 2, final line break, through "<path>.tmp"; missing folders
// are made. Journals are written the same way.
void write_payload(const QString &path, const core::OrderedJson &value);

// A rule as an ordered mapping: the known fields in their fixed order, then any further keys.
core::OrderedJson ordered_rule(const Rule &rule);
// A plain JSON value as an ordered one (object members sorted as QJsonObject holds them).
core::OrderedJson ordered_value(const QJsonValue &value);

// The validated rules in file order; one invalid stored rule fails the whole load with its message.
QList<Rule> load_rules(const QString &path);
// Among stored rules with the rule's key: the first automatic one, else the first one.
std::optional<Rule> existing_rule(const QString &path, const Rule &rule);
// Validates, replaces the stored entry with the same id or key (taking over its id), writes.
Rule save_rule(const QString &path, const Rule &rule);
void delete_rule(const QString &path, const QString &rule_id);
// Adds the source file's rules that the target does not hold yet; an invalid one stops the import
// before anything is written. Gives the number added.
int import_rules(const QString &path, const QString &source_path);

// "book_text_autoreplace.json" beside the editor settings file (`config_file`, by default
// "book_editor_config.json" in the working folder), absolute, "~" expanded.
QString dictionary_path(const QString &config_file = {});

} // namespace eklo::book::ocr_dictionary
