#pragma once
// Line records of PDF pages (font, size, weight, slant, indent, alignment and spacing of every text
// line), their grouping by visual format with a guess of heading levels, the per-book rules that
// remember a style chosen for a format, and the styling of page-marked text by those groups. A
// style is decided for a whole format, never for words inside a line; diagram lines keep theirs.
#include "eklo_book/editor/pdf/pdf_page_dict.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <tuple>

namespace eklo::book::editor::pdf_text_structure {

struct PdfLineRecord {
    int page = 0;
    QString text;
    QRectF bbox;
    QString font;
    double size = 0;
    bool bold = false;
    bool italic = false;
    int indent = 0;
    QString align = QStringLiteral("left");
    int gap = 0;

    QJsonObject to_json() const;
    static PdfLineRecord from_json(const QJsonObject &object);
    bool operator==(const PdfLineRecord &) const = default;
};

// font, size, bold, italic, indent, align, gap
using GroupKey = std::tuple<QString, double, bool, bool, int, QString, int>;

struct PdfStyleGroup {
    GroupKey key;
    QList<PdfLineRecord> records;
    QString style = QStringLiteral("Body");
};

struct PdfStyleRule {
    GroupKey key;
    QString style;

    QJsonObject to_json() const;
    // ValueError for a rule that is not a seven-field key and a style.
    static PdfStyleRule from_json(const QJsonObject &object);
};

using TextRepair = std::function<QString(const QString &)>;

// `excluded`: boxes (normally the page's diagram frames) whose lines give no records.
QList<PdfLineRecord> pdf_records(const PdfPageDict &page, int number, const QList<QRectF> &excluded = {},
                                 const TextRepair &repair = {});
QList<PdfStyleGroup> infer_groups(const QList<PdfLineRecord> &records);
// The key with the font's six-letter subset tag ("ABCDEF+") removed.
GroupKey style_rule_key(const GroupKey &key);
// Returns the number of groups without a usable rule.
int restore_group_styles(QList<PdfStyleGroup> &groups, const QList<PdfStyleRule> &rules, bool suggest_unknown = true);
QList<PdfStyleRule> merge_style_rules(const QList<PdfStyleGroup> &groups, const QList<PdfStyleRule> &rules = {});
QString apply_groups(const QString &text, const QList<PdfStyleGroup> &groups, bool clear_words = false);

} // namespace eklo::book::editor::pdf_text_structure
