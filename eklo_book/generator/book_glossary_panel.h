#pragma once
// "5. Glossary → Thesaurus": reads the book's glossary pages (saved text first, else the PDF),
// lists the articles with their matching card and proposed action for review, and writes the
// reviewed ones into the six-language thesaurus after a confirmation, with a backup, refusing when
// the thesaurus, the database, the book or the diagram links changed since the analysis.
#include "eklo_book/editor/translator/book_glossary.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

namespace eklo::book::generator {

class WUDBookGeneratorWindow;

class BookGlossaryPanel : public QWidget {
    Q_OBJECT
public:
    BookGlossaryPanel(QWidget *parent, WUDBookGeneratorWindow &generator);

    void analyze();
    void commit_row();
    void select();
    void choose_diagrams();
    void open_thesaurus();
    void save();

    QString path; // the thesaurus file beside the editor settings
    QList<GlossaryRow> rows;
    std::optional<int> current;
    QList<thesaurus::ThesaurusEntry> entries;
    std::optional<QByteArray> snapshot; // nothing: there was no file
    // The knowledge corpus sync of the saved thesaurus; raises when it cannot be scheduled.
    std::function<void(const QString &)> schedule_thesaurus_sync;

    QLineEdit *first_page = nullptr;
    QLineEdit *last_page = nullptr;
    QComboBox *language = nullptr;
    QTreeWidget *list = nullptr;
    QLineEdit *term = nullptr;
    QLineEdit *synonyms = nullptr;
    QComboBox *action = nullptr;
    QLabel *diagram_status = nullptr;
    QPlainTextEdit *definition = nullptr;
    QLabel *status = nullptr;

private:
    void run_analysis();
    void run_save();
    void refresh_line(int index);
    void show_diagram_status(const GlossaryRow &row);
    // The pages' texts: saved text in the language, else the PDF page through the generator.
    QList<QPair<int, QString>> page_texts(int first, int last);
    WUDBookGeneratorWindow &generator_;
};

} // namespace eklo::book::generator
