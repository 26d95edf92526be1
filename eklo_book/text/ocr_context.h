#pragma once
// What the OCR rules frame and its review need of the text they work on: the book and language,
// the page used when the text has no page marker, and the text's reader and writer.
#include <QString>
#include <functional>
#include <optional>

namespace eklo::book {

struct OcrContext {
    QString book_id;
    QString language;
    std::optional<int> page;                    // absent: 1
    std::function<QString()> source;            // the current text
    std::function<void(const QString &)> write; // puts a new text in place
    std::function<QString()> selection;         // the selected text, or empty
    QString journal_path;                       // empty: no journal file
    std::function<QString()> book_source;       // the whole book with page markers
};

} // namespace eklo::book
