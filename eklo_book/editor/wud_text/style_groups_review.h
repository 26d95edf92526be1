#pragma once
// The review of a text file's PDF font groups: the line records of its page range (cached by the
// book's text source, else read from the PDF), grouped by format with heading proposals, styled by
// the rules in force, restyled by hand, and applied into a "_styled.txt" sibling with the merged
// rules. The file's text is kept from opening, so an edit made meanwhile refuses the apply.
#include "eklo_book/editor/pdf/pdf_line_records.h"
#include "eklo_book/editor/wud_text/book_text_source.h"

#include <QJsonArray>
#include <QList>
#include <QString>

namespace eklo::book::editor::wud_text {

struct StyleGroupsInput {
    QString path; // the text file of the path
    int first = 1;
    int last = 1;
    QJsonArray rules; // the rules in force
    bool clear_words = false;
};

class StyleGroupsReview {
public:
    // ValueError "Сначала извлеките текст PDF." without the file; RuntimeError "The PDF has no font
    // metadata. ..." when no group is found; "Не удалось открыть PDF: нужен пароль." for a refused
    // password when the records are read from the PDF.
    StyleGroupsReview(StyleGroupsInput input, const BookTextSource &source, const SourceReader &reader);

    const QList<pdf_text_structure::PdfStyleGroup> &groups() const { return groups_; }
    // Gives the style to the groups at the indices.
    void assign(const QList<int> &indices, const QString &style);
    QString preview() const;

    struct Applied {
        QString path;     // the written "_styled.txt" file
        QJsonArray rules; // the rules in force merged with every group's
    };
    // RuntimeError "The text file changed. Reopen Style Groups." when the file differs from the
    // text read at opening; nothing is written then.
    Applied apply() const;
    bool pdf_read() const { return pdf_read_; }

private:
    StyleGroupsInput input_;
    QString text_;     // the file's text, narrowed to the range for the working text
    QString original_; // the whole file as read at opening
    QList<pdf_text_structure::PdfStyleGroup> groups_;
    bool pdf_read_ = false;
};

} // namespace eklo::book::editor::wud_text
