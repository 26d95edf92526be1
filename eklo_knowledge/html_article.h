#pragma once
// The article parser of web sources: an HTML tokenizer (character references decoded, tag and
// attribute names lower-cased, no tree built, so any nesting depth costs nothing but the text)
// that keeps the headings and paragraphs of a page (the text of every block-level element, bare
// text and divs of line breaks too), preferring those inside main or article when these hold the
// page's text, and dropping navigation, headers, footers, forms, scripts, hidden elements and
// furniture named so by class or id; plus the page's title, meta values, canonical and licence
// links and its JSON-LD articles.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace eklo::knowledge {

struct ArticleBlock {
    QString kind; // "heading" or "paragraph"
    QString text;
    int ordinal = 0; // 1-based
    bool operator==(const ArticleBlock &) const = default;
};

struct ParsedArticlePage {
    QList<ArticleBlock> blocks;
    QString title;                       // of the title element
    QHash<QString, QString> meta;        // property, else name, else itemprop (lower case) -> content
    QString canonical_link;              // href of rel="canonical", as written
    QString license_link;                // href of rel="license", as written
    QList<QJsonObject> json_ld_articles; // in breadth-first order over each script's values
};

ParsedArticlePage parse_article_html(const QString &html);

// Text with HTML character references decoded (named, with or without the legacy missing ";",
// decimal and hexadecimal).
QString decode_html_references(const QString &text);

// A person of structured data: a string, an object's "name", or an array's names joined by ", ".
QString json_ld_person_name(const QJsonValue &value);

} // namespace eklo::knowledge
