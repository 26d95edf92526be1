/*
 * Plays the editor's side of the proofreading window with four pages of book 3 in a map and a
 * widget showing the current one. The window reads the widget, so a test that sets `current` by
 * hand must also set the widget's text and call attach(). A page turned by save() updates the
 * widget itself and then calls on_page_change. Requests are recorded in `saves` and `taught` in
 * the order they come.
 */
#pragma once
// A host of the proofreading window for its tests.
#include "eklo_book/editor/translator/proofread_host.h"

#include <QList>
#include <QMap>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <optional>

namespace eklo::book::translator::fake_host {

// Pages of one book in one language; saving stores the editor's text and turns the page.
class FakeHost : public ProofreadHost {
public:
    QPlainTextEdit widget;
    QMap<int, QString> pages;
    int current = 1;
    QString lang = "en";
    bool is_edit_page = false;
    QString pdf; // the book PDF, none unless set
    QList<int> saves;
    QStringList taught;
    std::function<void()> on_page_change;

    FakeHost() {
        pages = {{1, "teh cat\nsat here\nfine"}, {2, "page two"}, {3, ""}, {4, "page four"}};
        widget.setPlainText(pages[1]);
    }
    QPlainTextEdit *editor() override { return &widget; }
    QString language() override { return lang; }
    std::optional<int> page() override { return current; }
    std::optional<qint64> book_id() override { return 3; }
    // The text is stored before the page turns, so it lands on the page it was typed on. A step to
    // a page outside the map, such as 1 from page 4, still saves but stays there.
    void save(int step, bool) override {
        saves << step;
        pages[current] = widget.toPlainText();
        if (step && pages.contains(current + step)) {
            current += step;
            widget.setPlainText(pages[current]);
            if (on_page_change) on_page_change();
        }
    }
    std::optional<int> page_count() override { return int(pages.size()); }
    QString pdf_path() override { return pdf; }
    QStringList pdf_passwords() override { return {}; }
    std::optional<QString> first_colour(const QString &, const QString &, std::optional<int>) override {
        return QStringLiteral("black");
    }
    QMap<int, QString> page_texts(int first, int last, const QString &) override {
        QMap<int, QString> out;
        // Cuts the range to the book: 1 to 9 gives pages 1 to 4, with page 3 as an empty string.
        for (int p = first; p <= std::min(last, int(pages.size())); ++p) out.insert(p, pages.value(p));
        return out;
    }
    bool edit_page() const override { return is_edit_page; }
    void add_ocr_rule(QWidget *, const QString &find, const QString &replacement) override {
        taught << find + "→" + replacement;
    }
    QString add_terminology_word(const QString &word, const QString &language) override {
        taught << word + "@" + language;
        return word;
    }
};

} // namespace eklo::book::translator::fake_host
