/*
 * Drives the translation memory window against a store held in memory, so the tests need no
 * database. Test and window share one store through a shared_ptr: setting a failure flag or
 * reading the recorded toggles between actions affects or shows what the window does next. Each
 * test acts through the filter field, the selection, a button or a direct call, then compares the
 * table's visible rows with the store's record. The last test opens the window through an opener
 * list and checks that list against the package's sources.
 */
#include "eklo_knowledge/translation_memory_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <gtest/gtest.h>

namespace eklo::knowledge {
namespace {

using book::translator::MemoryEntry;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// Serves rows from memory and records the toggles; either can be made to fail.
class RecordingStore : public KnowledgePhraseStore {
public:
    // The base class wants a function that yields a database configuration; the two overrides
    // below never call it, so an empty one will do.
    RecordingStore() : KnowledgePhraseStore([] { return book::DatabaseConfig{}; }) {}
    QList<MemoryEntry> rows;
    QStringList toggles;
    bool fail_load = false;
    // Compared with the number of toggles recorded so far: 1 lets the first toggle pass and fails
    // the second, while -1 matches no size and so fails none.
    int fail_toggle_at = -1;
    int loads = 0;

    QList<MemoryEntry> load_all() override {
        // Counted before the throw, so a failed load counts as well.
        ++loads;
        if (fail_load) throw core::ConnectionError("server down");
        return rows;
    }
    void toggle(const QString &namespace_, const QString &entry_id, const QString &field) override {
        // Thrown before anything is recorded, so a failed toggle leaves both the list and the rows
        // as they were.
        if (toggles.size() == fail_toggle_at) throw core::ConnectionError("server down");
        toggles << namespace_ + "/" + entry_id + ":" + field;
        for (auto &row : rows) {
            // Namespace and id must both match. The flip below treats any field other than
            // "enabled" as the shared flag.
            if (row.namespace_ != namespace_ || row.entry_id != entry_id) continue;
            (field == "enabled" ? row.enabled : row.shared) ^= true;
        }
    }
};

MemoryEntry phrase(const QString &ns, const QString &id, qint64 book, int page, const QString &source,
                   const QString &target) {
    MemoryEntry e;
    e.namespace_ = ns;
    e.entry_id = id;
    e.book_id = book;
    e.page = page;
    e.source = source;
    e.target = target;
    // The real store's load_all also returns rows that are not marked local.
    e.local = false;
    return e;
}

std::shared_ptr<RecordingStore> store_with_rows() {
    auto store = std::make_shared<RecordingStore>();
    // Two books, with the same word once in lower and once in upper case, so that the filter test
    // can show that case is ignored.
    store->rows = {phrase("b1", "a", 1, 3, "Чёрные живут", "Чорні живуть"),
                   phrase("b1", "b", 1, 4, "Белые ходят", "Білі ходять"),
                   phrase("b2", "c", 2, 1, "ХОД белых", "Хід білих")};
    return store;
}

// Reads column 2, the source text, from the table's model in display order; rows dropped by the
// filter are therefore missing from the result.
QStringList shown_sources(const TranslationMemoryDialog &window) {
    QStringList out;
    const auto *model = window.table()->table_model();
    for (int row = 0; row < model->rowCount(); ++row) out << model->index(row, 2).data().toString();
    return out;
}

TEST(TranslationMemoryWindow, ShowsEveryPhraseAndFiltersAcrossTheJoiningSpaceIgnoringCase) {
    auto store = store_with_rows();
    TranslationMemoryDialog window(nullptr, "b1", store);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Knowledge — Translation memory (RU → UK)"));
    // The window was opened for "b1", yet the row of "b2" is listed too.
    EXPECT_EQ(shown_sources(window), (QStringList{"Чёрные живут", "Белые ходят", "ХОД белых"}));

    const struct {
        const char *filter;
        QStringList sources;
    } cases[] = {
        {"ход", {"Белые ходят", "ХОД белых"}},
        {"живут чорні", {"Чёрные живут"}}, // source, one space, target
        {"живутчорні", {}},
        {"ХІД", {"ХОД белых"}},
        {"", {"Чёрные живут", "Белые ходят", "ХОД белых"}},
    };
    // One window serves all the cases, each text replacing the last; the closing empty filter
    // shows that hidden rows come back.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.filter);
        window.filter_field()->setText(QString::fromUtf8(c.filter));
        EXPECT_EQ(shown_sources(window), c.sources);
    }
}

TEST(TranslationMemoryWindow, TogglesSelectedRowsThenLoadsAgain) {
    auto store = store_with_rows();
    TranslationMemoryDialog window(nullptr, "b1", store);
    // Leaves the loaded rows 1 and 2, now displayed as rows 0 and 1, so that a mix-up of key and
    // display row would toggle the wrong phrases.
    window.filter_field()->setText("белы");
    window.table()->selection_set({1, 2}); // keys are positions in the loaded list
    for (auto *button : window.findChildren<QPushButton *>())
        if (button->text() == "Share / unshare across books") button->click();
    EXPECT_EQ(store->toggles, (QStringList{"b1/b:shared", "b2/c:shared"}));
    // One load when the window is built and one after both toggles, not one for each row.
    EXPECT_EQ(store->loads, 2);
    const auto *model = window.table()->table_model();
    // Display row 0 is still "b1/b", so the filter outlives the reload; without it this would be
    // "b1/a", which nobody shared.
    EXPECT_EQ(model->index(0, 5).data().toString(), "yes");

    // Nothing is selected anew: the reload must have kept the selection for this call to reach the
    // same two rows.
    window.toggle_selected("enabled");
    EXPECT_EQ(store->toggles.mid(2), (QStringList{"b1/b:enabled", "b2/c:enabled"}));
    EXPECT_EQ(model->index(0, 4).data().toString(), "no");
}

TEST(TranslationMemoryWindow, FailuresShowTheirBoxesAndKeepWhatWasShown) {
    auto store = store_with_rows();
    TranslationMemoryDialog window(nullptr, {}, store);
    ScriptedDialogs boxes;

    // Set only after the window has loaded its three rows, so there is something to keep when the
    // reload fails.
    store->fail_load = true;
    boxes.expect(DialogCall::Error, "Translation memory");
    window.reload();
    // Fatal on purpose, as the next line reads the first call.
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Knowledge database is unavailable. Book translations were not changed.");
    EXPECT_EQ(shown_sources(window).size(), 3);

    store->fail_load = false;
    // The first row is toggled with no toggles recorded, the second meets a count of 1 and throws,
    // and the third is not tried.
    store->fail_toggle_at = 1;
    window.table()->selection_set({0, 1, 2});
    // Read just before the action, because the first load and the failed reload have already been
    // counted.
    const int loads = store->loads;
    boxes.expect(DialogCall::Error, "Translation memory");
    window.toggle_selected("enabled");
    EXPECT_EQ(boxes.calls()[1].message, "Could not save this memory setting.");
    EXPECT_EQ(store->toggles, (QStringList{"b1/a:enabled"})) << "the action stops at the failure";
    EXPECT_EQ(store->loads, loads) << "no reload after a failure";
}

} // namespace
} // namespace eklo::knowledge

namespace eklo::knowledge {
namespace {

// Every window of the knowledge package (see "Window smoke tests" in the toolkit's README).
TEST(KnowledgeWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    const auto store = store_with_rows();
    toolkit::WindowOpeners openers;
    openers.add("TranslationMemoryDialog", [&] { (new TranslationMemoryDialog(nullptr, "b1", store))->show(); });
    toolkit::testing::smoke_test_windows(openers);
    // Starts from this source file and goes one folder up, from the tests to the package itself.
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}

} // namespace
} // namespace eklo::knowledge
