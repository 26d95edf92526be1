// The whole-book source buttons of the generator window, offscreen, over a generated PDF and no
// books database: the source opened in the text editor, the re-extraction after its question, the
// raw work file of the range and the progress window's stop.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/pdf/pdf_line_records.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/text_file_editor.h"
#include "eklo_book/editor/wud_text/text_work_files.h"
#include "eklo_book/generator/book_text_source_progress.h"
#include "eklo_book/generator/style_groups_dialog.h"
#include "eklo_book/generator/tests/wud_book_generator_window_test_peer.h"
#include "eklo_book/generator/text_structure_ui.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::generator;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace wt = eklo::book::editor::wud_text;

namespace {

// Each page says its own number, so a test can tell from the text which page it came from. The
// path is returned to let the call stand inside an initializer. The file is complete on return,
// when the painter and then the writer are destroyed.
QString write_book(const QString &path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QSizeF(300, 400), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dots per inch a painter unit is one point. With zero margins the text starts 30 points
    // from the left edge and 60 from the top of a 300 by 400 page.
    writer.setResolution(72);
    QPainter painter(&writer);
    // One font and size on every page, so the lines fall into a single style group, which the
    // style tests count on.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        // The writer starts with page 1 open. A call for that page too would put a blank page in
        // front and shift the numbers.
        if (page > 1) writer.newPage();
        painter.drawText(QPointF(30, 60), QStringLiteral("Текст страницы %1.").arg(page));
    }
    return path;
}

// Searches the top-level windows of the whole process, so editors left open by an earlier test
// would be counted as well. Hidden editors are skipped.
QList<wt::TextFileEditor *> editors(const QString &title_start) {
    QList<wt::TextFileEditor *> found;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<wt::TextFileEditor *>(widget);
            editor && editor->isVisible() && editor->windowTitle().startsWith(title_start))
            found << editor;
    return found;
}

// Takes hidden editors too, unlike the search above. The loop runs over a list made beforehand, so
// destroying a window does not change what is being iterated.
void close_editors() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<wt::TextFileEditor *>(widget)) editor->destroy_window();
}

// Members are built in this order: the PDF needs dir, the viewer needs main, settings and the PDF,
// and the window needs the viewer. Book 9 has four pages.
struct Fixture {
    eklo::book::testing::TemporaryDataHome home;
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("editor.json")};
    QWidget main;
    GeneratorViewer viewer{&main, 9, &settings, write_book(dir.filePath("book.pdf"), 4), 0, "ru", {}};
    WUDBookGeneratorWindow *window = get_wud_book_generator(viewer, false);
    // Runs before the members are destroyed, so the editors go while the settings and the
    // generator window still exist.
    ~Fixture() { close_editors(); }
};

// Null when no button has exactly this label.
QPushButton *button(QWidget *root, const QString &label) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == label) return b;
    return nullptr;
}

} // namespace

// The button extracts the book when there is no source yet and then opens the working text in an
// editor.
TEST(GeneratorTextSource, OpensTheWorkingTextAfterOneExtraction) {
    Fixture fx;
    QPushButton *open = button(fx.window, "Источник текста всей книги…");
    ASSERT_NE(open, nullptr);
    {
        ScriptedDialogs no_boxes; // a failure shown in a box fails here
        // The extraction runs inside the click: the checks below follow at once, without waiting
        // for events.
        open->click();
    }
    const wt::BookTextSource source = fx.window->book_text_source();
    // The folder is named after the book's id, so each book has its own source.
    EXPECT_EQ(source.directory(), QDir(wt::book_text_sources_root()).filePath("book_9"));
    EXPECT_TRUE(source.metadata().value("complete").toBool());
    EXPECT_EQ(source.source_pages().value(3), "Текст страницы 3.");
    // The flag has to be cleared at the end, or the next extraction from this window would be
    // refused.
    EXPECT_FALSE(WUDBookGeneratorWindowTestPeer(*fx.window).source_extracting());
    EXPECT_TRUE(fx.window->source_progress.isNull()) << "the progress window outlived the extraction";
    const auto opened = editors("Источник текста всей книги");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front()->windowTitle(), "Источник текста всей книги - working.txt");
    EXPECT_EQ(opened.front()->text->findChildren<QMenu *>().size(), 1) << "the OCR dictionary's right-click menu";

    // The editor saves into the working text itself.
    opened.front()->text->setPlainText("@1\nправка\n\n@2\nb\n\n@3\nc\n\n@4\nd");
    {
        ScriptedDialogs boxes;
        // A successful save reports itself in one information box.
        boxes.expect(DialogCall::Info);
        opened.front()->save();
    }
    // The source object dates from before the save and still returns the new text, so it reads the
    // file on each call instead of keeping the pages.
    EXPECT_EQ(source.source_pages().value(1), "правка");
    EXPECT_EQ(fx.window->extra_text_file_var, source.working_path());
}

// A refused question leaves the source alone. An accepted one keeps the old source as a backup,
// extracts again and writes the raw file of the chosen range.
TEST(GeneratorTextSource, ReextractsTheWholeBookOnlyWhenAskedAndKeepsTheOldSource) {
    Fixture fx;
    WUDBookGeneratorWindowTestPeer(*fx.window).open_book_text_source();
    close_editors();
    const wt::BookTextSource source = fx.window->book_text_source();
    // A hand edit serves as the marker: it must survive the answer no and be replaced after the
    // answer yes.
    source.update_working({{2, "правка"}});
    const QString backups = source.directory() + "/backups";
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Extract Text — вся книга").answer_with(false);
        WUDBookGeneratorWindowTestPeer(*fx.window).refresh_book_text_source();
    }
    // After a no there is not even a backups folder, so the question comes before any change.
    EXPECT_FALSE(QFileInfo::exists(backups));
    EXPECT_EQ(source.source_pages().value(2), "правка");

    // The range selects the pages of the raw work file. The question and the extraction still
    // concern the whole book.
    fx.window->extra_text_start_page_var->setValue(2);
    fx.window->extra_text_end_page_var->setValue(3);
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Extract Text — вся книга").answer_with(true);
        WUDBookGeneratorWindowTestPeer(*fx.window).refresh_book_text_source();
    }
    // One subfolder for the one refresh. Without NoDotAndDotDot the entries "." and ".." would be
    // counted too.
    EXPECT_EQ(QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(source.source_pages().value(2), "Текст страницы 2.");
    const QString raw = wt::text_work_file_path(WUDBookGeneratorWindow::text_work_folder(), false, 9, 2, 3, "raw");
    EXPECT_EQ(fx.window->extra_text_file_var, raw);
    // The raw file is recorded as made from the source, so the window can tell it from a file the
    // user chose.
    EXPECT_TRUE(WUDBookGeneratorWindowTestPeer(*fx.window).source_derivatives().contains(raw));
    // The file format: a marker line with the page, the text, a blank line between pages and one
    // line break at the end.
    EXPECT_EQ(wt::read_utf8(raw), "@2\nТекст страницы 2.\n\n@3\nТекст страницы 3.\n");
    EXPECT_EQ(editors("Текст из сохранённого источника").size(), 1);
}

// The running flag guards against starting an extraction while another is in progress.
TEST(GeneratorTextSource, ASecondExtractionOfTheWindowIsRefused) {
    Fixture fx;
    // Set by hand because a real extraction is over by the time the call returns, which leaves no
    // moment to start a second one.
    WUDBookGeneratorWindowTestPeer(*fx.window).source_extracting() = true;
    try {
        WUDBookGeneratorWindowTestPeer(*fx.window).open_book_text_source();
        FAIL() << "no error";
    } catch (const eklo::core::RuntimeError &error) {
        EXPECT_EQ(error.message(), "Whole-book extraction is already running.");
    }
    // The refusal comes before anything is written, so no manifest exists.
    EXPECT_FALSE(QFileInfo::exists(fx.window->book_text_source().manifest_path()));
}

// Stopping is a request. Either way of asking leaves the window open, and the extraction learns of
// it from the next report, which returns false.
TEST(GeneratorTextSource, ProgressWindowStopsOnItsButtonAndOnClose) {
    QWidget owner;
    for (const bool by_close : {false, true}) {
        BookTextSourceProgress progress(&owner);
        // Marks an extraction as in progress, the state in which close() must not take the window
        // away.
        progress.running = true;
        progress.show();
        EXPECT_EQ(progress.windowTitle(), "Extract Text — Whole Book");
        EXPECT_EQ(progress.label->text(), "Preparing…");
        // True means carry on. The numbers go to the bar as value 3 of maximum 12.
        EXPECT_TRUE(progress.report(3, 12));
        EXPECT_EQ(progress.label->text(), "Extracted 3 of 12. Progress is saved after each page.");
        EXPECT_EQ(progress.bar->maximum(), 12);
        EXPECT_EQ(progress.bar->value(), 3);
        if (by_close) progress.close();
        else progress.stop_button->click();
        EXPECT_TRUE(progress.isVisible()) << "the window went before the extraction ended";
        // The caller is expected to end its work on this false. The window itself interrupts
        // nothing.
        EXPECT_FALSE(progress.report(4, 12));
    }
}

// The same page is styled twice, first with no rules for the book and then inside a material block
// whose layout has rules.
TEST(GeneratorTextSource, TheMaterialBlocksOwnStyleRulesStyleTheRawFile) {
    Fixture fx;
    WUDBookGeneratorWindowTestPeer(*fx.window).open_book_text_source();
    close_editors();
    QJsonArray rules;
    // Makes one H3 rule for each style group found on pages 1 to 4, so no style in the book is
    // left without a rule.
    for (const auto &group :
         eklo::book::editor::pdf_text_structure::infer_groups(fx.window->book_text_source().records(1, 4)))
        rules.append(eklo::book::editor::pdf_text_structure::PdfStyleRule{
            eklo::book::editor::pdf_text_structure::style_rule_key(group.key), "H3"}
                         .to_json());
    // Without this check an empty list would surface later as a puzzling difference in the styled
    // text.
    ASSERT_FALSE(rules.isEmpty());
    // QJsonObject is a value type, so templates and game are copies. Each has to be put back into
    // its parent, game first and then templates, or the saved profile would lack the new rules.
    QJsonObject profile = eklo::book::editor::book_material_structure::load_profile({9, &fx.settings, {}, {}});
    QJsonObject templates = profile["templates"].toObject();
    QJsonObject game = templates["game"].toObject();
    game["style_rules"] = rules;
    templates["game"] = game;
    profile["templates"] = templates;
    eklo::book::editor::book_material_structure::save_profile({9, &fx.settings, {}, {}}, profile);
    // Page 2 alone, which lies inside the block of pages 1 to 4 set further down.
    fx.window->extra_text_start_page_var->setValue(2);
    fx.window->extra_text_end_page_var->setValue(2);

    EXPECT_EQ(wt::read_utf8(WUDBookGeneratorWindowTestPeer(*fx.window).styled_book_text().first),
              "@2\nТекст страницы 2.\n")
        << "the book has no rules";
    // From here the range counts as part of a "game" block, so the rules saved in that template
    // apply.
    WUDBookGeneratorWindowTestPeer(*fx.window).material_override() = MaterialBlock{"game", 1, 4};
    const auto [path, unknown] = WUDBookGeneratorWindowTestPeer(*fx.window).styled_book_text();
    EXPECT_EQ(unknown, 0);
    // H3 is written as three number signs in front of the line.
    EXPECT_EQ(wt::read_utf8(path), "@2\n### Текст страницы 2.\n");
}

// Takes the dialog through a refused apply, an accepted one for the book, and one inside a
// material block. Rules are saved only together with a successful apply.
TEST(GeneratorTextSource, StyleGroupsStyleACopyAndSaveTheirRules) {
    Fixture fx;
    WUDBookGeneratorWindowTestPeer(*fx.window).open_book_text_source();
    close_editors();
    const wt::BookTextSource source = fx.window->book_text_source();
    fx.window->extra_text_start_page_var->setValue(2);
    fx.window->extra_text_end_page_var->setValue(3);
    // The dialog works on the file named in this field.
    fx.window->extra_text_file_var = source.working_path();
    {
        auto *dialog = qobject_cast<StyleGroupsDialog *>(fx.window->style_groups_dialog());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "PDF — Style Groups");
        // Pages 2 and 3 use the same font and size, so their lines form one group. The count in
        // the third column is 2, one line from each page.
        ASSERT_EQ(dialog->table->rowCount(), 1);
        EXPECT_EQ(dialog->table->item(0, 0)->text(), "Body");
        EXPECT_EQ(dialog->table->item(0, 2)->text(), "2");
        EXPECT_EQ(dialog->preview->toPlainText(), "@2\nТекст страницы 2.\n\n@3\nТекст страницы 3.\n");
        dialog->table->selectRow(0);
        dialog->style_box->setCurrentText("H2");
        dialog->assign_selected();
        // The preview shows the assigned style at once, before anything is saved.
        EXPECT_EQ(dialog->preview->toPlainText(), "@2\n## Текст страницы 2.\n\n@3\n## Текст страницы 3.\n");
        // Page 4 lies outside the dialog's range of 2 to 3, yet changing it must block the apply:
        // the check covers the whole file, not just the pages shown.
        source.update_working({{4, "правка в другом окне"}});
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Structured Text");
        dialog->save_rules_and_apply();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "The text file changed. Reopen Style Groups.");
        EXPECT_TRUE(dialog->isVisible());
        // The dialog stays open after the refusal. It is destroyed here so that the next one
        // starts from the file as it is now.
        dialog->destroy_window();
    }
    EXPECT_TRUE(fx.settings.get("wud_pdf_style_rules_9").toArray().isEmpty()) << "a refused apply saved rules";

    auto *dialog = qobject_cast<StyleGroupsDialog *>(fx.window->style_groups_dialog());
    ASSERT_NE(dialog, nullptr);
    dialog->table->selectRow(0);
    dialog->style_box->setCurrentText("H3");
    dialog->assign_selected();
    dialog->save_rules_and_apply();
    // The styled text goes into a new file next to the working text, and it holds just the pages
    // of the range.
    const QString styled = QFileInfo(source.working_path()).dir().filePath("working_styled.txt");
    EXPECT_EQ(wt::read_utf8(styled), "@2\n### Текст страницы 2.\n\n@3\n### Текст страницы 3.\n");
    EXPECT_EQ(fx.window->extra_text_file_var, QFileInfo(styled).absoluteFilePath());
    // The set holds the canonical path, with symbolic links resolved, while the field holds the
    // absolute one. The two can differ when the temporary folder is reached through a link.
    EXPECT_TRUE(WUDBookGeneratorWindowTestPeer(*fx.window)
                    .source_derivatives()
                    .contains(QFileInfo(styled).canonicalFilePath()));
    // The _9 in the key is the book's id: these rules belong to the whole book.
    const QJsonArray rules = fx.settings.get("wud_pdf_style_rules_9").toArray();
    ASSERT_EQ(rules.size(), 1);
    EXPECT_EQ(rules[0]["style"].toString(), "H3");
    EXPECT_EQ(editors("PDF — Paragraph Styles").size(), 1);

    // Inside a material block the rules belong to the block's layout.
    WUDBookGeneratorWindowTestPeer(*fx.window).material_override() = MaterialBlock{"game", 2, 3};
    // The apply above left the styled copy in this field. It is pointed back at the working text,
    // so that the block's dialog starts from lines without heading marks.
    fx.window->extra_text_file_var = source.working_path();
    auto *block_dialog = qobject_cast<StyleGroupsDialog *>(fx.window->style_groups_dialog());
    ASSERT_NE(block_dialog, nullptr);
    // The title names the block's layout and pages, which shows whose rules are about to be
    // edited.
    EXPECT_EQ(block_dialog->windowTitle(), "PDF — Style Groups — Game + Variations, pages 2–3");
    EXPECT_EQ(block_dialog->table->item(0, 0)->text(), "H3") << "the book's rule applies to a layout without its own";
    block_dialog->style_box->setCurrentText("H1");
    block_dialog->table->selectRow(0);
    // Set again after the row is selected, so that H1 is assigned whatever the selection did to
    // the box.
    block_dialog->style_box->setCurrentText("H1");
    block_dialog->assign_selected();
    block_dialog->save_rules_and_apply();
    // The book's rule is still H3 and the layout has its own H1: saving inside a block must not
    // touch the book's rules.
    EXPECT_EQ(fx.settings.get("wud_pdf_style_rules_9").toArray()[0].toObject()["style"].toString(), "H3");
    const QJsonObject profile = eklo::book::editor::book_material_structure::load_profile({9, &fx.settings, {}, {}});
    EXPECT_EQ(profile["templates"]["game"]["style_rules"].toArray()[0].toObject()["style"].toString(), "H1");
}

// The panel keeps a table of old and new styles and rewrites heading marks by it.
TEST(StyleReplacement, ReplacesStylesAllAtOnce) {
    StyleReplacementPanel panel;
    EXPECT_EQ(panel.replacements(), (QMap<QString, QString>{{"H3", "H4"}})) << "an empty mapping: the boxes' pair";
    // With the pair H3 to H4, "### a" gains a sign and "#### b" is left as it was, so both end up
    // at H4.
    EXPECT_EQ(panel.transform("### a\n#### b\n"), "#### a\n#### b\n");
    panel.add_or_update(); // H3 -> H4
    panel.source->setCurrentText("H4");
    panel.target->setCurrentText("H5");
    panel.add_or_update();
    panel.source->setCurrentText("H3");
    panel.target->setCurrentText("H2");
    // The old style identifies the row, so a second entry for H3 replaces its target and the table
    // stays at two rows.
    panel.add_or_update(); // updates the H3 row
    EXPECT_EQ(panel.table->rowCount(), 2);
    // H3 becomes H2 and H4 becomes H5. A line is looked up once, by the style it had at the start,
    // so a replaced line is not replaced again by another row.
    EXPECT_EQ(panel.transform("### a\n#### b\n\ntext\n"), "## a\n##### b\n\ntext\n") << "each line by its old style";
    // Row 0 is the H3 pair, since an update leaves the row in its place. Removing it leaves H4 to
    // H5.
    panel.table->selectRow(0);
    panel.remove_selected();
    EXPECT_EQ(panel.replacements(), (QMap<QString, QString>{{"H4", "H5"}}));

    eklo::toolkit::Notebook notebook;
    // Adds one tab to the notebook and returns the widget inside it, which the caller fills.
    QWidget *inner = scroll_tab(notebook, "Options");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(notebook.count(), 1);
}
