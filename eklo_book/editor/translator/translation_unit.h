#pragma once
// One translatable text of a book: a page text, a contents title or a diagram comment.
#include <QString>
#include <optional>

namespace eklo::book::translator {

struct TranslationUnit {
    QString key;  // "page:<id>", "toc:<id>" or "comment:<id>"
    QString kind; // "Page", "Contents" or "Comment"
    qint64 id = 0;
    int page = 0;
    int level = 0;
    QString source;                // the Russian text, or the Ukrainian one when there is none
    std::optional<QString> target; // the saved Ukrainian text
    QString source_language = QStringLiteral("ru");

    bool operator==(const TranslationUnit &) const = default;
};

} // namespace eklo::book::translator
