#pragma once
// The two halves of a book layout: a layout definition (page, styles, page templates of blocks,
// the default template per kind of content) and a book plan (chapters, sections, content units),
// each read from and written to its JSON mapping form. Lengths in millimetres, font sizes in points.
#include "eklo_core/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::layouts {

enum class ContentKind {
    TEXT,
    PROBLEMS,
    PROBLEM_ANSWERS,
    GAME_COLLECTION,
    GAME_STORYBOARD,
    POSITION_ANALYSIS,
    DIAGRAM_GROUP,
    ARTICLE,
    MIXED,
    MANUAL_PAGE,
};
QString content_kind_value(ContentKind kind);
// Throws core::ValueError "'{value}' is not a valid ContentKind".
ContentKind content_kind_from(const QJsonValue &value);
std::optional<ContentKind> content_kind_of(const QString &value);

enum class LayoutMode { FLOW, GRID, STORYBOARD, FREE };
QString layout_mode_value(LayoutMode mode);
LayoutMode layout_mode_from(const QJsonValue &value);

inline constexpr std::array<double, 4> DEFAULT_PAGE_MARGINS_MM = {12.0, 12.0, 14.0, 14.0};
// The id that marks blank pages; no page template may use it.
inline const QString BLANK_TEMPLATE_ID = QStringLiteral("__blank__");

struct PageSpec {
    QString format = QStringLiteral("A4");
    QString orientation = QStringLiteral("portrait");
    std::array<double, 4> margins_mm = DEFAULT_PAGE_MARGINS_MM; // left, top, right, bottom

    static PageSpec from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    bool operator==(const PageSpec &) const = default;
};

struct BlockTemplate {
    QString id = {};
    QString type = {};
    QString source = {};
    QString area = QStringLiteral("content");
    QJsonObject options = {};

    static BlockTemplate from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    bool operator==(const BlockTemplate &) const = default;
};

struct PageTemplate {
    QString id = {};
    QString name = {};
    std::vector<ContentKind> accepts = {};
    LayoutMode mode = LayoutMode::FLOW;
    std::vector<BlockTemplate> blocks = {};
    QJsonObject rules = {};

    // Validated before it returns.
    static PageTemplate from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    void validate() const;
    bool accepts_kind(ContentKind kind) const;
    bool operator==(const PageTemplate &) const = default;
};

struct LayoutDefinition {
    QString id = {};
    QString name = {};
    int schema_version = 1;
    PageSpec page = {};
    QJsonObject styles = {}; // style name -> properties
    std::vector<PageTemplate> page_templates = {};
    std::vector<std::pair<ContentKind, QString>> defaults = {};
    QJsonObject metadata = {};

    // Validated before it returns.
    static LayoutDefinition from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    void validate() const;
    // Throws core::KeyError "Unknown page template: {id}".
    const PageTemplate &page_template(const QString &template_id) const;
    std::optional<QString> default_for(ContentKind kind) const;
    bool operator==(const LayoutDefinition &) const = default;
};

struct ContentUnit {
    QString id = {};
    ContentKind kind = ContentKind::TEXT;
    QJsonObject source = {};
    std::optional<QString> template_id = {}; // "auto" asks for automatic selection
    QJsonObject options = {};

    static ContentUnit from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    bool operator==(const ContentUnit &) const = default;
};

struct Section {
    QString id = {};
    QString title = {};
    std::vector<ContentUnit> units = {};
    std::optional<QString> template_id = {};
    QJsonObject options = {};

    static Section from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    bool operator==(const Section &) const = default;
};
using ChapterSection = Section;

struct Chapter {
    QString id = {};
    QString title = {};
    std::vector<Section> sections = {};
    std::optional<QString> template_id = {};
    QString start_on = QStringLiteral("next_page"); // "odd_page" and "recto" start on an odd page
    QJsonObject numbering = {};

    static Chapter from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    bool operator==(const Chapter &) const = default;
};

struct BookPlan {
    QString id = {};
    QString title = {};
    QString layout_id = {};
    std::vector<Chapter> chapters = {};
    QJsonObject metadata = {};

    // Not validated: that needs the layout definition (validate).
    static BookPlan from_mapping(const QJsonObject &value);
    QJsonObject to_mapping() const;
    core::OrderedJson to_ordered() const; // the mapping with its fields in declaration order
    // The unit's own template (unless "auto"), else its section's, its chapter's, the layout default.
    const PageTemplate &resolve_template(const LayoutDefinition &layout, const Chapter &chapter, const Section &section,
                                         const ContentUnit &unit) const;
    void validate(const LayoutDefinition &layout) const;
    bool operator==(const BookPlan &) const = default;
};

// The definition with the plan's "style_overrides" laid over its styles; the very same
// definition when the plan has none.
LayoutDefinition effective_layout_definition(const BookPlan &book, const LayoutDefinition &definition);

// Python-like text of a JSON value ("5" for 5, "True" for true, "" for null).
QString json_text(const QJsonValue &value);
// A JSON value as a whole number (reals truncated, texts parsed) or a real; throws core::ValueError
// "invalid literal for int() with base 10: '{text}'" or "could not convert string to float: '{text}'".
int json_int(const QJsonValue &value);
double json_real(const QJsonValue &value);

} // namespace eklo::book::layouts
