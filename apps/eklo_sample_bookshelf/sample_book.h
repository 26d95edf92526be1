#pragma once
// The sample book's sources (data/sample_bookshelf): "book.json" with pages, texts, contents and
// diagram links, and one SGF file per diagram.
#include <QList>
#include <QMap>
#include <QString>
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
    QMap<QString, std::pair<QString, QString>> translations; // language -> (title, author)
    QList<SampleDiagram> diagrams;                           // in the order of first use
    QList<SamplePage> pages;
    QList<SampleContentsEntry> contents;

    const SampleDiagram &diagram(const QString &key) const;
};

// Reads the sources; ValueError naming the problem for a broken source.
SampleBook load_sample_book(const QString &folder);

} // namespace eklo::sample
