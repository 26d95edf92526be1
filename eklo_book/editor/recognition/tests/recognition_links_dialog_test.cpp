/*
 * Drives the links dialog through its own methods, with placements held in a local list and
 * settings kept in a temporary folder. One session runs from start to end: choose a source, assign
 * targets, remove a link, save. Later steps rely on the selection, source and draft that earlier
 * ones left, so the calls can't be reordered. Reading the stored JSON between steps tells the
 * draft apart from what a save has written.
 */
#include "eklo_book/editor/recognition/recognition_links_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QJsonObject>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace rl = eklo::book::recognition_links;

namespace {

Placement placement(qint64 link_id, int page, int position, const QString &sgf = {}) {
    Placement p;
    p.link_id = link_id;
    p.page = page;
    p.position = position;
    p.sgf = sgf;
    return p;
}

QStringList row_text(QTableWidget *t, int r) {
    QStringList out;
    for (int c = 0; c < t->columnCount(); ++c) out.append(t->item(r, c)->text());
    return out;
}

} // namespace

TEST(RecognitionLinksDialog, EditsACopyUntilSaved) {
    QTemporaryDir dir;
    BookEditorSettings settings(dir.filePath("book_editor_config.json"));
    // Table rows follow this order: row 0 is link 10, row 1 is 11 and row 2 is 12. Link 10 alone
    // carries SGF, hence "Есть" in its last column and "Нет" in row 1.
    QList<Placement> placements{placement(10, 1, 1, "(;AB[aa])"), placement(11, 2, 1), placement(12, 2, 2)};
    // One stored link is stale: its target was deleted.
    settings.set(rl::key(5), QJsonArray{QJsonObject{{"source", 10}, {"target", 99}, {"kind", "task"}}});
    int shown_page = 0;
    rl::Viewer viewer;
    viewer.book_id = 5;
    viewer.settings_manager = &settings;
    // Captured by reference, so removing a placement further down changes what the next load
    // returns.
    viewer.load_placements = [&] { return placements; };
    viewer.goto_page = [&](int page) { shown_page = page; };

    RecognitionLinksDialog window(viewer);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Связи диаграмм — книга 5");
    EXPECT_EQ(window.status(), "Устаревших связей: 1. Они будут удалены при сохранении; проверьте места диаграмм.");
    EXPECT_EQ(row_text(window.table(), 0), (QStringList{"1", "1", "—", "", "Есть"}));

    window.assign();
    EXPECT_EQ(window.status(), "Сначала выберите исходную диаграмму.");
    window.select_rows({0, 1});
    window.set_source();
    EXPECT_EQ(window.status(), "Выберите одну исходную диаграмму.");
    window.select_rows({0});
    window.set_source();
    EXPECT_EQ(window.source_label(), "Исходная: 1-1");

    // The source itself among the targets: refused, nothing changes.
    window.select_rows({0, 1});
    window.assign();
    EXPECT_EQ(window.status(), "Диаграмма не может ссылаться на саму себя.");
    // Row 1 was a valid target in the same selection, so a refusal drops the whole assignment. The
    // empty list also shows that the stale link 10 to 99 did not enter the draft.
    EXPECT_TRUE(window.working_links().isEmpty());

    // Index 1 is the kind shown as "Задача → ответ" and stored as "task", which the check after
    // saving relies on.
    window.kind_choice()->setCurrentIndex(1);
    window.select_rows({1, 2});
    window.assign();
    EXPECT_EQ(window.status(), "Изменения в черновике. Нажмите «Сохранить связи».");
    EXPECT_EQ(row_text(window.table(), 1), (QStringList{"2", "1", "1-1", "Задача → ответ", "Нет"}));
    if (const QString shots = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !shots.isEmpty())
        window.grab().save(QDir(shots).filePath("recognition_links.png"));
    // Still the stale entry: a stored draft would hold two links, 10 to 11 and 10 to 12.
    EXPECT_EQ(settings.get(rl::key(5)).toArray().size(), 1); // not stored yet

    window.select_rows({2});
    window.remove();
    EXPECT_EQ(row_text(window.table(), 2)[2], "—");
    window.show_page();
    // Row 2 is still selected after its link was removed, and link 12 lies on page 2.
    EXPECT_EQ(shown_page, 2);

    window.save();
    EXPECT_EQ(window.status(), "Сохранено связей: 1. Заново откройте выборку в Lab для их применения.");
    const QJsonArray stored = settings.get(rl::key(5)).toArray();
    ASSERT_EQ(stored.size(), 1);
    // Target 11 and a size of 1 show that saving replaces the stored list, so the link to 99 is
    // gone.
    EXPECT_EQ(stored[0].toObject().value("target").toInteger(), 11);
    EXPECT_EQ(stored[0].toObject().value("kind").toString(), "task");

    // A placement that went away meanwhile: the save is refused in a box and nothing is stored.
    placements.removeAt(1);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Связи диаграмм");
    window.save();
    EXPECT_EQ(boxes.calls().back().message, rl::STALE_MESSAGE);
    EXPECT_EQ(settings.get(rl::key(5)).toArray().size(), 1);
}
