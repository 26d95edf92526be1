#pragma once
// What the proofreading window follows in the book text window: the text host (a hidden copy of
// the current language's saved text, saved through the window) and an edit page's host (its
// active editor, saved through the edit page).
#include "eklo_book/editor/translator/proofread_host.h"

#include <QPointer>
#include <functional>
#include <optional>

namespace eklo::book {

class BookTextWindow;

class ProofreadTextHost : public translator::ProofreadHost {
public:
    using EditorGetter = std::function<QPlainTextEdit *()>;
    using LanguageGetter = std::function<QString()>;
    using SaveCallback = std::function<void(int page_step, bool keep_open)>;
    ProofreadTextHost(BookTextWindow *window, EditorGetter editor, LanguageGetter language, SaveCallback save,
                      bool edit_page = false);

    QPlainTextEdit *editor() override;
    QString language() override;
    std::optional<int> page() override;
    std::optional<qint64> book_id() override;
    void save(int page_step = 0, bool keep_open = false) override;
    std::optional<int> page_count() override;
    QString pdf_path() override;
    QStringList pdf_passwords() override;
    std::optional<QString> first_colour(const QString &language, const QString &text,
                                        std::optional<int> page = std::nullopt) override;
    bool offers_diagram_marks() const override { return true; }
    QList<std::optional<translator::FrameMarks>> diagram_marks(int page) override;
    QMap<int, QString> page_texts(int first, int last, const QString &language) override;
    bool edit_page() const override { return _edit_page; }
    void add_ocr_rule(QWidget *parent, const QString &find, const QString &replacement) override;
    QString add_terminology_word(const QString &word, const QString &language) override;

    // The book text window this host belongs to (its viewer), gone when the window is.
    QPointer<BookTextWindow> window;

private:
    EditorGetter _editor;
    LanguageGetter _language;
    SaveCallback _save;
    bool _edit_page;
};

} // namespace eklo::book
