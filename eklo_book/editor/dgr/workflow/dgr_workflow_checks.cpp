#include "eklo_book/editor/dgr/workflow/dgr_workflow_checks.h"

#include "eklo_book/editor/dgr/mapping/dgr_auto_link_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_auto_sequence_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_auto_link_scope.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace eklo::book::editor::dgr_workflows {
namespace {
void not_built(QWidget *parent, const QString &title) {
    toolkit::dialogs().show_message(parent, toolkit::MessageKind::Info, title, NOT_BUILT_YET);
}

struct SortColumn {
    QString id;
    int index;
    QString heading;
};
const QList<SortColumn> &sort_columns() {
    static const QList<SortColumn> columns{{"source", 0, QStringLiteral("Source DGR / SGF")},
                                           {"group", 1, QStringLiteral("Group / variant")},
                                           {"target", 2, QStringLiteral("PDF frame")},
                                           {"similarity", 4, QStringLiteral("Match %")}};
    return columns;
}

// The numbers of a cell ("3 / 12", "p5 / #2", "87.5"); empty for a dash, "Error" or nothing.
QList<double> cell_numbers(const QString &cell) {
    static const QRegularExpression number(QStringLiteral(R"(\d+(?:\.\d+)?)"));
    QList<double> out;
    for (auto it = number.globalMatch(cell); it.hasNext();) out << it.next().captured().toDouble();
    return out;
}
} // namespace

std::optional<QVariantMap> WorkflowVisualChecks::visual_result(const QString &name,
                                                               const std::pair<int, int> &frame) const {
    const auto found = visual_results.constFind(name);
    if (found == visual_results.constEnd()) return std::nullopt;
    if (found->value("page").toInt() != frame.first || found->value("position").toInt() != frame.second)
        return std::nullopt;
    return *found;
}

void WorkflowVisualChecks::sort_visual_rows(const QString &column) {
    bool known = false;
    for (const SortColumn &c : sort_columns()) known = known || c.id == column;
    if (!known) return;
    const bool falling = visual_sort && visual_sort->first == column && !visual_sort->second;
    visual_sort = std::pair{column, falling};
    apply_visual_sort();
}

void WorkflowVisualChecks::drop_visual_sort() {
    visual_sort.reset();
    for (const SortColumn &c : sort_columns()) host_.list().set_heading(c.id, c.heading);
}

void WorkflowVisualChecks::apply_visual_sort() {
    toolkit::TreeTable &list = host_.list();
    for (const SortColumn &c : sort_columns())
        list.set_heading(
            c.id, c.heading + (visual_sort && visual_sort->first == c.id
                                   ? (visual_sort->second ? QString::fromUtf8(" \u25bc") : QString::fromUtf8(" \u25b2"))
                                   : QString()));
    if (!visual_sort) return;
    int index = 0;
    for (const SortColumn &c : sort_columns())
        if (c.id == visual_sort->first) index = c.index;
    const bool falling = visual_sort->second;
    const bool by_name = index == 0;
    list.sort_rows(QString(), [&](const QString &a, const QString &b) {
        const QString ca = list.values(a).value(index), cb = list.values(b).value(index);
        if (by_name) {
            const bool none_a = ca.isEmpty() || ca == QString::fromUtf8("\u2014");
            const bool none_b = cb.isEmpty() || cb == QString::fromUtf8("\u2014");
            if (none_a != none_b) return none_b;
            return falling ? natural_less(cb, ca) : natural_less(ca, cb);
        }
        const QList<double> na = cell_numbers(ca), nb = cell_numbers(cb);
        if (na.isEmpty() != nb.isEmpty()) return nb.isEmpty(); // cells without a value last either way
        return falling ? nb < na : na < nb;
    });
}

QMenu *WorkflowVisualChecks::visual_context_menu(const QString &row, QWidget *parent) {
    bool ok = false;
    row.toInt(&ok);
    if (!ok) return nullptr;
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *window = host_.window();
    menu->addAction(QString::fromUtf8("DGR Visual Match \u2014 candidates below 85%\u2026"), menu,
                    [window] { not_built(window, QStringLiteral("DGR Visual Match")); });
    return menu;
}

void SequenceRepairActions::repair_sequence() { not_built(host_.window(), QStringLiteral("Repair sequence")); }
void SequenceRepairActions::undo_sequence_repair() {
    not_built(host_.window(), QStringLiteral("Undo sequence repair"));
}

void SequenceRepairActions::choose_auto_link_scope() {
    choose_scope(host_, [this](DgrWorkflowHost &owner) -> QWidget * {
        AutoSequenceViewer viewer;
        if (fill_auto_sequence_viewer) fill_auto_sequence_viewer(viewer);
        if (!viewer.match.render_page_bgr) throw core::ValueError(QStringLiteral("Open the book's PDF first."));
        return open_auto_sequence(owner, viewer, std::nullopt, true,
                                  [this](const AutoLinkScope &scope, AutoSequenceDialog &dialog) {
                                      auto_link_diagrams(scope.targets, scope.search_folder, scope.restart, dialog);
                                  });
    });
}

AutoSequenceDialog *SequenceRepairActions::auto_link_diagrams(const QList<BookTarget> &targets,
                                                              const QString &search_folder, bool restart,
                                                              AutoSequenceDialog &dialog) {
    // 1.-2.
    prepare_for_auto_link(host_);
    // 3.
    if (host_.structure_analysis()) {
        toolkit::dialogs().show_info(&dialog, QStringLiteral("Auto-link diagrams"),
                                     QStringLiteral("Visual search across section folders is not built yet."));
        return nullptr;
    }
    // 4.
    const QString kind = mode_kind(host_.mode());
    if (kind != QLatin1String("chapters") && kind != QLatin1String("tasks"))
        throw core::ValueError(QStringLiteral("Choose Sequential DGR to page frames to auto-link related diagrams."));
    // 5.
    if (host_.visual_check_running())
        throw core::ValueError(QStringLiteral("Wait for the visual check to finish or stop it first."));
    // 6.
    host_.save_settings();
    // 7.-12.
    dgr::AutoLinkRequest request;
    for (const BookTarget &t : targets) request.frames.push_back({t.page, t.position});
    request.search_folder = search_folder;
    request.workflow_folder = host_.values().value(QStringLiteral("folder"));
    request.restart = restart;
    request.mapping = QJsonObject::fromVariantMap(host_.mapping());
    request.settings = host_.active_settings();
    request.sources = host_.sources();
    request.results = host_.visual_result_map();
    request.linked_in_book = [&targets](dgr::Slot slot) {
        for (const BookTarget &t : targets)
            if (t.page == slot.first && t.position == slot.second) return book_target_linked(t);
        return false;
    };
    dgr::AutoLinkOutcome outcome = dgr::build_auto_link_run(request);
    if (!outcome.run) {
        if (outcome.status_line) host_.status().set(outcome.message);
        toolkit::dialogs().show_info(&dialog, QStringLiteral("Auto-link diagrams"), outcome.message);
        return nullptr;
    }
    // 13.
    dialog.load_sequence(std::move(*outcome.run));
    return &dialog;
}

void WorkflowVisualChecks::check_assigned() { not_built(host_.window(), QStringLiteral("Check assigned diagrams")); }

} // namespace eklo::book::editor::dgr_workflows
