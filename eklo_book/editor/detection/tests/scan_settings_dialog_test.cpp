/*
 * Drives the scan settings dialog without a user: Book supplies its host, ScriptedDialogs answers
 * its message boxes, and the tests set widgets and call the dialog's methods directly. Stored
 * values travel through read_setting into the sliders, checks and fields, and go back through save
 * when a scan is started. The dialogs live on the stack, so a test can still read choice, record
 * and is_destroyed after the window has closed. Both forms are covered, the one for a range of
 * pages and the one for a single page, which has no range fields.
 */
#include "eklo_book/editor/detection/scan_settings_dialog.h"

#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A book of 200 pages shown at page 190, its settings in a map, saves and deletions recorded.
struct Book {
    QVariantMap stored;
    QVariantMap saved;
    int saves = 0;
    std::vector<std::pair<int, int>> deleted;
    bool deletion_fails = false;
    std::optional<qint64> book_id = 42;
    int current_page = 190;

    // The callbacks keep a pointer to this Book, so it must outlive the dialog; the tests declare
    // it first. book_id and current_page are copied here, so a test has to change them before this
    // call.
    ScanSettingsDialogHost host() {
        ScanSettingsDialogHost h;
        h.book_id = book_id;
        h.book_name = QStringLiteral("Tesuji");
        h.page_count = 200;
        h.current_page = current_page;
        h.read_setting = [this](const QString &key) { return stored.value(key); };
        // The record comes with plain keys such as page_count; save_scan_settings puts the
        // scan_book_ prefix before them, so saved is looked up by the prefixed names.
        h.save = [this](const QVariantMap &record) {
            ++saves;
            save_scan_settings(record, [this](const QString &key, const QVariant &v) { saved.insert(key, v); });
        };
        h.delete_range = [this](int start, int end) {
            if (deletion_fails) throw std::runtime_error("database is locked");
            deleted.emplace_back(start, end);
            return std::pair<int, int>(3, 2);
        };
        return h;
    }
};

} // namespace

TEST(ScanSettingsDialog, OpensAtTheStoredSettingsHeldInRangeAndStoresWhatItStarts) {
    ScriptedDialogs boxes;
    Book book;
    // Several of these are out of range or of the wrong type: 40 is cut to 25, abc gives way to
    // the default 1.5, a width of 10 is raised to 20 and 650.9 loses its fraction.
    book.stored = {{"scan_book_max_diagrams", 40},
                   {"scan_book_min_score", "abc"},
                   {"scan_book_overlap_threshold", 0.35},
                   {"scan_book_replace_existing_markup", "No"},
                   {"scan_book_review_after_detection", "TRUE "},
                   {"scan_book_min_width", 10},
                   {"scan_book_max_height", 650.9},
                   {"scan_book_layout_mode", "scanned_3x3"},
                   {"scan_book_start_page", 190},
                   {"scan_book_page_count", 50}};
    ScanSettingsDialog dialog(nullptr, book.host(), false);
    EXPECT_EQ(dialog.windowTitle(), "Настройки сканирования диаграмм");
    EXPECT_EQ(dialog.size(), QSize(980, 760));
    // Sliders hold whole numbers, so fractions are scaled: a score of 1.5 sits at position 15 and
    // an overlap of 0.35 at 35, shown as a percentage. min_distance is not stored and shows its
    // default, 10.
    const struct {
        const char *key;
        int position;
        const char *shown;
    } sliders[] = {{"max_diagrams", 25, "25"}, {"min_score", 15, "1.5"},   {"overlap_threshold", 35, "35%"},
                   {"min_width", 20, "20"},    {"max_height", 650, "650"}, {"min_distance", 10, "10"}};
    for (const auto &s : sliders) {
        EXPECT_EQ(dialog.sliders.value(s.key)->value(), s.position) << s.key;
        EXPECT_EQ(dialog.slider_values.value(s.key)->text(), s.shown) << s.key;
    }
    EXPECT_FALSE(dialog.checks.value("replace_existing_markup")->isChecked());
    EXPECT_TRUE(dialog.checks.value("review_after_detection")->isChecked());
    EXPECT_TRUE(dialog.checks.value("vertical_split_enabled")->isChecked());
    EXPECT_EQ(dialog.choices.value("layout_mode")->currentText(), "scanned_3x3");
    EXPECT_EQ(dialog.choices.value("size_preset")->currentText(), "Custom");
    // The stored count is cut to the pages left from the start.
    EXPECT_EQ(dialog.count_field->text(), "11");
    EXPECT_EQ(dialog.end_field->text(), "200");
    EXPECT_EQ(dialog.range_line->text(), "Сканирование страниц 190-200 (всего: 11 стр.)");

    dialog.show();
    dialog.grab().save(QStringLiteral("scan_settings_dialog.png"));
    // The wheel over a slider scrolls the window and leaves the slider as it is.
    QSlider *max_height = dialog.sliders.value("max_height");
    // An angle delta of 120 is one notch of the wheel, so -240 is two notches down, which must
    // move the scroll bar by two single steps.
    QWheelEvent down(QPointF(5, 5), max_height->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(max_height, &down);
    EXPECT_EQ(max_height->value(), 650);
    EXPECT_EQ(dialog.scroll->verticalScrollBar()->value(), 2 * dialog.scroll->verticalScrollBar()->singleStep());

    dialog.sliders.value("overlap_threshold")->setValue(12);
    dialog.start_scan();
    EXPECT_TRUE(dialog.is_destroyed());
    EXPECT_EQ(dialog.choice, ScanSettingsChoice::Scan);
    EXPECT_EQ(book.saves, 1);
    EXPECT_DOUBLE_EQ(book.saved.value("scan_book_overlap_threshold").toDouble(), 0.12);
    EXPECT_EQ(book.saved.value("scan_book_max_diagrams").toInt(), 25);
    EXPECT_DOUBLE_EQ(book.saved.value("scan_book_min_score").toDouble(), 1.5);
    EXPECT_EQ(book.saved.value("scan_book_replace_existing_markup").toBool(), false);
    EXPECT_EQ(book.saved.value("scan_book_start_page").toInt(), 190);
    EXPECT_EQ(book.saved.value("scan_book_page_count").toInt(), 11);
    // The full record is written, untouched settings and the page range included.
    EXPECT_EQ(book.saved.size(), 19);
    EXPECT_EQ(dialog.record.value("page_count").toInt(), 11);
}

TEST(ScanSettingsDialog, RangeFieldsFollowEachOtherAndARangeThatIsNoNumberIsRefused) {
    ScriptedDialogs boxes;
    Book book;
    ScanSettingsDialog dialog(nullptr, book.host(), false);
    EXPECT_EQ(dialog.start_field->text(), "1");
    EXPECT_EQ(dialog.count_field->text(), "200");

    // The start goes in first because the limit for the count comes from it: 200 - 190 + 1 = 11.
    // The 50 typed next is cut to that at once.
    dialog.start_field->setText("190");
    dialog.count_field->setText("50");
    EXPECT_EQ(dialog.count_field->text(), "11");
    EXPECT_EQ(dialog.end_field->text(), "200");
    EXPECT_EQ(dialog.count_limit, 11);

    dialog.end_field->setText("150"); // below the start: moved up to it
    EXPECT_EQ(dialog.end_field->text(), "190");
    EXPECT_EQ(dialog.count_field->text(), "1");
    EXPECT_EQ(dialog.range_line->text(), "Сканирование страниц 190-190 (всего: 1 стр.)");

    // Counted from the current page, 190: 25 pages would end at 214, past the book's 200, so 11
    // are left.
    dialog.quick_range("Следующие 25");
    EXPECT_EQ(dialog.start_field->text(), "190");
    EXPECT_EQ(dialog.count_field->text(), "11");
    dialog.quick_range("Первые 50");
    EXPECT_EQ(dialog.start_field->text(), "1");
    EXPECT_EQ(dialog.end_field->text(), "50");

    // Text that is no number turns the range line into a prompt. start_scan then refuses with an
    // error box, saves nothing and leaves the window open for a correction.
    dialog.count_field->setText("many");
    EXPECT_EQ(dialog.range_line->text(), "Введите диапазон страниц");
    boxes.expect(DialogCall::Error, "Invalid Page Range");
    dialog.start_scan();
    EXPECT_EQ(boxes.calls().back().message, "Please enter valid numeric values for the page range.");
    EXPECT_FALSE(dialog.is_destroyed());
    EXPECT_EQ(book.saves, 0);
}

TEST(ScanSettingsDialog, QuickSettingsAndSizePresetsFillTheirFieldsOnly) {
    ScriptedDialogs boxes;
    Book book;
    ScanSettingsDialog dialog(nullptr, book.host(), true);
    // The single-page form does not create the range fields, so code that touches them must allow
    // for null.
    EXPECT_EQ(dialog.start_field, nullptr);
    dialog.spins.value("expand_boxes_px")->setValue(5);
    dialog.choose_size_preset("Medium");
    EXPECT_EQ(dialog.sliders.value("min_width")->value(), 100);
    EXPECT_EQ(dialog.sliders.value("max_height")->value(), 260);
    EXPECT_EQ(dialog.choices.value("size_preset")->currentText(), "Medium");
    EXPECT_EQ(dialog.spins.value("expand_boxes_px")->value(), 5);

    dialog.quick_setting("Сканы: 3x3 (9 диаграмм)");
    const ScanSettings s = dialog.settings();
    EXPECT_TRUE(s.review_after_detection);
    EXPECT_EQ(s.layout_mode, "scanned_3x3");
    EXPECT_EQ(s.size_preset, "Custom");
    EXPECT_EQ(s.max_diagrams, 9);
    EXPECT_DOUBLE_EQ(s.min_score, 0.8);
    EXPECT_EQ(s.min_width, 70);
    EXPECT_EQ(s.expand_boxes_px, 0);

    dialog.start_scan();
    // The record carries no page range in the single-page form, which leaves nothing to store over
    // the range saved for the book.
    EXPECT_FALSE(dialog.record.contains("start_page"));
    EXPECT_FALSE(dialog.record.contains("page_count"));
    EXPECT_EQ(dialog.record.value("layout_mode").toString(), "scanned_3x3");
}

TEST(ScanSettingsDialog, DeleteMarkupAsksForTheRangeAndStaysOpen) {
    // last is the box that ends the case and message is its text. Without a book there is only a
    // warning and no question; declining ends at the question itself, so that case expects no
    // further box.
    const struct {
        const char *name;
        bool with_book, single_page, answer, fails;
        std::vector<std::pair<int, int>> deleted;
        DialogCall last;
        const char *message;
    } cases[] = {
        {"no book",
         false,
         false,
         false,
         false,
         {},
         DialogCall::Warning,
         "Open a book from the database before deleting markup."},
        {"declined",
         true,
         false,
         false,
         false,
         {},
         DialogCall::YesNo,
         "Delete diagram markup for pages 1-200?\n\nOnly page markup links will be removed. SGF diagrams are "
         "preserved."},
        {"one page",
         true,
         true,
         true,
         false,
         {{7, 7}},
         DialogCall::Info,
         "Deleted markup links: 3\nDeleted placeholder diagrams: 2"},
        {"failing", true, false, true, true, {}, DialogCall::Error, "Failed to delete markup:\ndatabase is locked"},
    };
    for (const auto &c : cases) {
        ScriptedDialogs boxes;
        Book book;
        book.current_page = 7;
        // A failed deletion throws out of the host's callback; the dialog has to catch it and show
        // the exception's text after its own first line.
        book.deletion_fails = c.fails;
        if (!c.with_book) book.book_id.reset();
        ScanSettingsDialog dialog(nullptr, book.host(), c.single_page);
        if (c.with_book) boxes.expect(DialogCall::YesNo, "Delete Markup").answer_with(c.answer);
        if (c.last != DialogCall::YesNo) boxes.expect(c.last, "Delete Markup");
        dialog.delete_markup();
        // The single-page dialog asks about the current page alone, 7, while the declined case
        // gets the whole book, 1-200, from its range fields. The 36 characters kept are exactly
        // the first line of the question.
        if (c.single_page) {
            EXPECT_EQ(boxes.calls().front().message.left(36), "Delete diagram markup for pages 7-7?");
        }
        EXPECT_EQ(boxes.calls().back().message, c.message) << c.name;
        EXPECT_EQ(book.deleted, c.deleted) << c.name;
        EXPECT_FALSE(dialog.is_destroyed()) << c.name;
        dialog.cancel();
    }
}

TEST(ScanSettingsDialog, ManualModeCancelAndClosingStoreNothing) {
    ScriptedDialogs boxes;
    // Each act ends the dialog in another way; plain closing must give the same choice as cancel.
    const struct {
        const char *name;
        void (*act)(ScanSettingsDialog &);
        ScanSettingsChoice choice;
    } cases[] = {{"manual", [](ScanSettingsDialog &d) { d.manual_mode(); }, ScanSettingsChoice::Manual},
                 {"cancel", [](ScanSettingsDialog &d) { d.cancel(); }, ScanSettingsChoice::Cancelled},
                 {"closed", [](ScanSettingsDialog &d) { d.close(); }, ScanSettingsChoice::Cancelled}};
    for (const auto &c : cases) {
        Book book;
        ScanSettingsDialog dialog(nullptr, book.host(), false);
        dialog.show();
        // An edit made before leaving shows that these ways out drop it: record stays empty and
        // the host's save is not called.
        dialog.sliders.value("max_diagrams")->setValue(3);
        c.act(dialog);
        EXPECT_EQ(dialog.choice, c.choice) << c.name;
        EXPECT_TRUE(dialog.is_destroyed()) << c.name;
        EXPECT_TRUE(dialog.record.isEmpty()) << c.name;
        EXPECT_EQ(book.saves, 0) << c.name;
    }
}
