#pragma once
// What the proofreading window follows: a text widget to read and change, its language, page and
// book, the way to save and turn the page, the PDF to compare with, the colours of the page's
// moves, the texts of a page range, and the editor's dictionaries a correction can be taught to.
#include "eklo_book/editor/translator/proofread_modes.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

class QPlainTextEdit;
class QWidget;

namespace eklo::book::translator {

class ProofreadHost {
public:
    virtual ~ProofreadHost() = default;
    virtual QPlainTextEdit *editor() = 0;
    virtual QString language() = 0;
    virtual std::optional<int> page() = 0;
    virtual std::optional<qint64> book_id() = 0;
    // Saves the text and turns the page by `page_step`; an edit page stays open with `keep_open`.
    virtual void save(int page_step = 0, bool keep_open = false) = 0;
    virtual std::optional<int> page_count() = 0;
    virtual QString pdf_path() = 0;
    virtual QStringList pdf_passwords() = 0;
    virtual std::optional<QString> first_colour(const QString &language, const QString &text,
                                                std::optional<int> page = std::nullopt) = 0;
    // Whether diagram_marks() is offered; without it the Moves mode runs without marks.
    virtual bool offers_diagram_marks() const { return false; }
    // One place per diagram of the page in page order; nothing where a diagram gives no frame.
    virtual QList<std::optional<FrameMarks>> diagram_marks(int /*page*/) { return {}; }
    virtual QMap<int, QString> page_texts(int first, int last, const QString &language) = 0;
    // True for an open edit page's host ("Edit Page" in the window's title), else "text window".
    virtual bool edit_page() const = 0;
    // The OCR dictionary's rule editor over the dictionary of the host's editor window, for the
    // host's book and language.
    virtual void add_ocr_rule(QWidget *parent, const QString &find, const QString &replacement) = 0;
    // Adds the word to the thesaurus in the language; the word as stored.
    virtual QString add_terminology_word(const QString &word, const QString &language) = 0;
};

} // namespace eklo::book::translator
