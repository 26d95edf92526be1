#pragma once
// The sample book's sources (data/sample_bookshelf): "book.json" with pages, texts, contents and
// diagram links, and one SGF file per diagram.
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

namespace eklo::sample {

struct SampleDiagram {
    QString key;
    QString name;
    QString sgf;
    QString board_part;
    QString type;
};

struct SampleLink {
    QString diagram_key;
    int n_var = 0;
    std::optional<std::array<int, 4>> range; // col_from, col_to, row_from, row_to (rows from the bottom)
};

struct SamplePage {
    int number = 0;
    QMap<QString, QString> texts; // language -> page text markup
    QList<SampleLink> links;
    // Pictures printed on the page, in PDF points from its top-left corner; the texts' picture
    // tokens name the same rectangles.
    QList<QRectF> pictures;
};

struct SampleContentsEntry {
    int page = 0;
    int level = 1;
    QMap<QString, QString> names;
};

struct SampleBook {
    int book_id = 1;
    QString book_name;
    QString primary_language;
    QString diagrams_language;
    QString publisher;
    int year = 0;
    QString pdf_file;
    QString password;                                        // the PDF's user password; empty: not encrypted
    QMap<QString, std::pair<QString, QString>> translations; // language -> (title, author)
    QList<SampleDiagram> diagrams;                           // in the order of first use
    QList<SamplePage> pages;
    QList<SampleContentsEntry> contents;
    // The stored paragraph style profile: the built-in one with these style records changed
    // (style id -> fields); nothing stores no profile.
    std::optional<QJsonObject> paragraph_styles;
    // The book's presentation settings (inline placements, material structure), or empty.
    QJsonObject presentation;

    const SampleDiagram &diagram(const QString &key) const;
};

// The languages a sample text may be written in.
inline const QStringList SAMPLE_LANGUAGES{QStringLiteral("en"), QStringLiteral("uk"), QStringLiteral("ru")};

// Reads the sources; ValueError naming the problem for a broken source.
SampleBook load_sample_book(const QString &folder);

} // namespace eklo::sample
