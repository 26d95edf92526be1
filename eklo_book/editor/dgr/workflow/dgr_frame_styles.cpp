// The D-style commands of the workflow window's frame options: styles derived from the book's
// headings and prepared texts, copied from the texts, and written into the texts of every language.
#include "eklo_book/editor/dgr/workflow/dgr_frame_options_actions.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::editor::dgr_workflows {

using diagram_placements::PageTextRow;
using diagram_placements::PlacementRecord;

namespace {

// An empty value counts as missing, and so does an absent or non-string one, because toString()
// gives an empty string for all of them. A record with "import_type": "" therefore yields the
// fallback.
QString text_or(const QJsonObject &record, const char *key, const QString &fallback) {
    const QString value = record.value(QLatin1String(key)).toString();
    return value.isEmpty() ? fallback : value;
}

// Page 12 and position 3 give "p12 #3: ", the prefix of a frame's line in the review text.
QString slot_text(const BookTarget &frame) { return QStringLiteral("p%1 #%2: ").arg(frame.page).arg(frame.position); }

QList<PlacementRecord> as_records(const QList<QJsonObject> &records) {
    QList<PlacementRecord> out;
    for (const QJsonObject &r : records) out << PlacementRecord::from_json(r);
    return out;
}

// A row with no new text is written with an empty "after", so the JSON object has the same five
// keys in either case.
QJsonObject text_change_json(const PageTextRow &row) {
    return {{"id", row.id},
            {"page", row.page},
            {"language", row.language},
            {"before", row.before},
            {"after", row.after.value_or(QString())}};
}

} // namespace

// Yields one text for each stored row of the page, so a page held in several languages contributes
// several entries. A page outside the range that was read gives an empty list.
QStringList WorkflowFrameOptions::page_texts(const StyleContext &context, int page) const {
    QStringList texts;
    for (const PageTextRow &row : context.texts)
        if (row.page == page) texts << row.before;
    return texts;
}

// Takes the last page over both target lists because its callers walk different ones:
// initialize_frame_styles goes through all_targets() and copy_text_styles through targets(). With
// last pages 52 and 40, the texts of pages 1 to 52 are read.
StyleContext WorkflowFrameOptions::read_style_context() {
    StyleContext context;
    context.repository = host_.placement_repository();
    int last = 0;
    for (const BookTarget &t : host_.all_targets()) last = std::max(last, t.page);
    for (const BookTarget &t : host_.targets()) last = std::max(last, t.page);
    // Without any frame, last stays 0 and the texts stay empty; the contents are still queried.
    if (last >= 1) context.texts = context.repository->texts(1, last);
    auto &repository = *context.repository;
    context.contents = repository.connection([&](translator::BooksScope &scope) {
        // The schema prefix has to be put into the SQL text because a table name cannot be a bound
        // parameter; the book id is bound as usual.
        Cursor cursor = scope.connection->execute(
            QStringLiteral("SELECT num_page, level FROM %1book_contents WHERE book_id = ? ORDER BY num_page")
                .arg(scope.prefix),
            {repository.book_id()});
        QList<QPair<int, int>> entries;
        for (const Row &row : cursor.fetchall()) {
            // A NULL would turn into 0 through toInt(), so rows lacking a page or a level are
            // skipped here, before the level filter.
            if (row[0].isNull() || row[1].isNull()) continue;
            const int level = row[1].toInt();
            if (level == 1 || level == 2) entries.append({row[0].toInt(), level});
        }
        // Ends the transaction after the read. The rows have already been copied into entries, and
        // nothing was written that could be lost.
        scope.connection->rollback();
        return entries;
    });
    // Has to come last, since it works from the texts and contents filled in above.
    context.heading_styles = diagram_placements::heading_diagram_styles(host_.all_targets(), context.texts,
                                                                        context.contents);
    return context;
}

// Gathers everything known about the frames into one PlacementInput and leaves the merging to the
// free function of the same name. Stored records are loaded from the repository on each call, so
// two calls can differ if the data was saved in between.
QList<QJsonObject>
WorkflowFrameOptions::placement_records(diagram_placement_store::PlacementRepository &repository) const {
    PlacementInput input;
    for (const PlacementRecord &stored : repository.load()) {
        QJsonObject json = stored.to_json();
        // The revision is added under its own key so that it travels with the stored record
        // through the merge.
        json["_revision"] = stored.revision;
        input.stored.insert(stored.link_id, json);
    }
    input.targets = host_.targets();
    input.options = all_frame_options();
    input.sources = host_.sources();
    input.mapping = host_.mapping();
    // Without a structure analysis the sections stay empty, and the records are built without
    // heading paths.
    if (const auto &analysis = host_.structure_analysis()) {
        for (auto it = analysis->context.owners.begin(); it != analysis->context.owners.end(); ++it) {
            QJsonObject path;
            // JSON object keys are strings, so heading level 2 is stored under "2".
            for (auto level = it.value().begin(); level != it.value().end(); ++level)
                path[QString::number(level.key())] = level.value();
            input.sections.insert(it.key(), path);
        }
    }
    // The namespace qualifier is needed: inside the class the bare name would find this method and
    // hide the free function.
    return dgr_workflows::placement_records(input);
}

// Settles the style of each frame in all_targets() by precedence. A manual style in the current
// options stays, whatever replace says. A manual style found only in the repository is restored
// when replace is false and recalculated when it is true. The remaining frames get an inferred
// style.
void WorkflowFrameOptions::initialize_frame_styles(bool replace) {
    const StyleContext context = read_style_context();
    QHash<qint64, PlacementRecord> stored;
    for (const PlacementRecord &r : context.repository->load()) stored.insert(r.link_id, r);
    const auto profile = host_.diagram_profile();
    FrameOptionsMap options = all_frame_options();
    for (const BookTarget &frame : host_.all_targets()) {
        const QString key = slot_key(frame);
        QJsonObject record = options.value(key).toObject();
        // Skips the whole record, so its import type and any style issue stay untouched as well.
        if (record.value("style_source").toString() == QLatin1String("manual")) continue;
        const auto saved = stored.constFind(frame.link_id);
        if (!replace && saved != stored.constEnd() && saved->style_source == QStringLiteral("manual")) {
            record["style"] = saved->style;
            record["style_source"] = saved->style_source.value_or(QStringLiteral("text"));
            // The import type falls back in steps: the saved one, then the one already in the
            // options, then DYNAMIC.
            record["import_type"] = saved->import_type.value_or(text_or(record, "import_type", DYNAMIC));
        } else {
            // Most frames need not follow a heading, so a missing entry is passed on as nullopt
            // rather than as an empty style. D3 is handed over as the default level, matching the
            // rule that auto_frame_styles shows to the user.
            const auto heading = context.heading_styles.constFind(frame.link_id);
            const diagram_placements::StyleChoice choice = diagram_placements::infer_style(
                frame, page_texts(context, frame.page), profile, QStringLiteral("D3"),
                heading == context.heading_styles.constEnd() ? std::nullopt : std::optional<QString>(*heading));
            record["style"] = choice.level;
            record["style_source"] = choice.source;
            record["style_issue"] = choice.issue;
        }
        options[key] = record;
    }
    // The new options are set before remember() runs, and the ready flag is raised last. If either
    // call throws, finalize_frame_plan does not start adding placements because of this run.
    set_frame_options(options);
    host_.remember();
    styles_ready_ = true;
}

void WorkflowFrameOptions::auto_frame_styles() {
    const bool yes = toolkit::dialogs().ask_yes_no(
        host_.window(), QStringLiteral("Auto D styles"),
        QStringLiteral("Recalculate styles in the analyzed book context?\n"
                       "First diagram after H1: D1; after H2: D2; others: D3.\n"
                       "Existing text D tags will be re-detected; manual table assignments are retained."));
    if (!yes) return;
    // Passing true lets inference override manual styles that exist only in the repository; those
    // in the current options still survive.
    initialize_frame_styles(true);
    // An existing plan was made under the earlier styles, so it is dropped before the window is
    // refreshed.
    host_.plan().reset();
    host_.refresh();
}

// Shared by copy_text_styles and sync_frame_styles. It only shows the text and waits: whatever
// changes data belongs in apply, which runs when the button is pressed.
toolkit::TopWindow *WorkflowFrameOptions::open_review(const QString &title, int width, int height, const QString &text,
                                                      const QString &note, const QString &action, bool enabled,
                                                      std::function<void()> apply) {
    // One review at a time: closing the earlier window also removes its button, whose captured
    // proposals may no longer match the current state.
    if (review_window_) review_window_->destroy_window();
    auto *window = new toolkit::TopWindow(host_.window());
    window->setWindowTitle(title);
    window->resize(width, height);
    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    auto *view = new QPlainTextEdit(central);
    view->setReadOnly(true);
    view->setPlainText(text);
    layout->addWidget(view);
    if (!note.isEmpty()) layout->addWidget(new QLabel(note, central));
    auto *button = new QPushButton(action, central);
    button->setEnabled(enabled);
    // Using the window as the connection's context ends the connection when the window is deleted.
    // The lambda copies apply, since the parameter is gone by the time of the click, and guard()
    // receives whatever apply throws.
    QObject::connect(button, &QPushButton::clicked, window, [this, apply] { host_.guard(apply); });
    layout->addWidget(button);
    window->setCentralWidget(central);
    window->show();
    review_window_ = window;
    return window;
}

// Proposes a style only where infer_style reports "text" as its source; the other frames are
// listed as unchanged with the reason. A frame at page 12, position 3 going from D3 to D1 reads
// "p12 #3: D3 → D1", and a frame without a style shows a dash on the left.
void WorkflowFrameOptions::copy_text_styles() {
    host_.ensure_current();
    const StyleContext context = read_style_context();
    const FrameOptionsMap options = all_frame_options();
    QList<std::pair<BookTarget, QString>> proposals;
    QStringList lines, unchanged;
    for (const BookTarget &frame : host_.targets()) {
        const diagram_placements::StyleChoice choice = diagram_placements::infer_style(
            frame, page_texts(context, frame.page), host_.diagram_profile());
        if (choice.source == QLatin1String("text")) {
            const QString current = options.value(slot_key(frame)).toObject().value("style").toString();
            proposals.append({frame, choice.level});
            lines << slot_text(frame) + (current.isEmpty() ? QStringLiteral("—") : current) + QStringLiteral(" → ") +
                         choice.level;
        } else {
            unchanged << slot_text(frame) + (choice.issue.isEmpty()
                                                 ? QStringLiteral("No D0–D3 text heading with a diagram link")
                                                 : choice.issue);
        }
    }
    // Keeps the rows, in every language read, of just those pages that have a proposal. The
    // button's action compares them with a new read.
    QSet<int> pages;
    for (const auto &[frame, level] : proposals) pages.insert(frame.page);
    QList<PageTextRow> read;
    for (const PageTextRow &row : context.texts)
        if (pages.contains(row.page)) read << row;
    QString text = lines.join(u'\n');
    if (!unchanged.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + QStringLiteral("Unchanged:\n") +
                unchanged.join(u'\n');
    // The shared pointer is copied into the action, which keeps the repository alive after the
    // local context is gone.
    const auto repository = context.repository;
    const int kept = int(unchanged.size());
    open_review(
        QStringLiteral("Assign D styles from prepared text"), 780, 550, text,
        QStringLiteral("Only unambiguous D0–D3 styles are copied. Prepared text and diagram roles are retained."),
        QStringLiteral("Assign styles"), !proposals.isEmpty(), [this, repository, proposals, pages, read, kept] {
            // Checked before anything is written. Lists are equal only with equal rows in the same
            // order, so an added, removed or edited row on these pages stops the assignment.
            if (repository->texts(pages) != read)
                throw core::ValueError(QStringLiteral("Page text changed. Open D styles from text again."));
            // Keyed by link id because the placement records carry that, whereas the options
            // further down are found by slot key.
            QHash<qint64, QString> chosen;
            for (const auto &[frame, level] : proposals) chosen.insert(frame.link_id, level);
            QList<QJsonObject> records;
            // The records are built anew at the click, so they rest on what is stored now and not
            // on the state when the window opened. Only frames with a proposal are passed to
            // save().
            for (QJsonObject record : placement_records(*repository)) {
                const qint64 link = record.value("link_id").toInteger();
                if (!chosen.contains(link)) continue;
                record["style"] = chosen.value(link);
                record["style_source"] = QStringLiteral("text");
                records << record;
            }
            // The repository is saved before the options change; if save() throws, the options and
            // the ready flag stay as they were.
            repository->save(as_records(records));
            FrameOptionsMap options = all_frame_options();
            for (const auto &[frame, level] : proposals) {
                QJsonObject record = options.value(slot_key(frame)).toObject();
                record["style"] = level;
                record["style_source"] = QStringLiteral("text");
                // Clears any issue left from an earlier inference, since the style now comes from
                // the text.
                record["style_issue"] = QString();
                options[slot_key(frame)] = record;
            }
            set_frame_options(options);
            styles_ready_ = true;
            host_.plan().reset();
            host_.remember();
            host_.refresh();
            review_window_->destroy_window();
            toolkit::dialogs().show_message(
                host_.window(), toolkit::MessageKind::Info, QStringLiteral("DGR workflow"),
                QStringLiteral("Copied %1 D styles from text; %2 frames unchanged.").arg(proposals.size()).arg(kept));
        });
}

// Computes the records and text changes once, shows them as differences, and captures the same
// values for the button. What gets saved is therefore what was reviewed, not a later
// recalculation.
void WorkflowFrameOptions::sync_frame_styles() {
    host_.ensure_current();
    const auto repository = host_.placement_repository();
    const QList<PlacementRecord> records = as_records(placement_records(*repository));
    const diagram_placement_store::TextPreview preview = repository->preview_text(records, host_.diagram_profile());
    QString text;
    for (const PageTextRow &change : preview.changes)
        text += QStringLiteral("Page %1 / %2\n").arg(change.page).arg(change.language) +
                unified_line_diff(change.before, change.after.value_or(QString())) + u'\n';
    if (!preview.issues.isEmpty()) text += preview.issues.join(u'\n');
    // The button is enabled even if no text changes, because the placement records are saved along
    // with the changes.
    open_review(QStringLiteral("D styles → all existing languages"), 850, 600, text, QString(),
                QStringLiteral("Apply style changes"), true, [this, repository, records, preview] {
                    const auto saved = repository->save(records, preview.changes);
                    review_window_->destroy_window();
                    toolkit::dialogs().show_message(
                        host_.window(), toolkit::MessageKind::Info, QStringLiteral("DGR workflow"),
                        QStringLiteral("Styles saved in all languages. Backup: ") + saved.backup_path);
                    // The save can alter page texts, so the book text is reloaded once the user
                    // has seen where the backup is.
                    host_.reload_book_text();
                });
}

// Collects the placements for the two-argument overload. Until styles are ready it passes nullopt,
// so the plan is finalized without records from here.
ImportPlan WorkflowFrameOptions::finalize_frame_plan(const ImportPlan &plan) {
    if (!styles_ready_) return finalize_frame_plan(plan, std::nullopt);
    const auto repository = host_.placement_repository();
    FramePlacements placements;
    placements.records = placement_records(*repository);
    placements.database = repository->identity();
    // Text changes and their issues are worked out only when there is no structure analysis; with
    // one, both lists stay empty and the plan carries just the records and the database identity.
    if (!host_.structure_analysis()) {
        const auto preview = repository->preview_text(as_records(placements.records), host_.diagram_profile());
        for (const PageTextRow &change : preview.changes) placements.text_changes.append(text_change_json(change));
        placements.issues = preview.issues;
    }
    return finalize_frame_plan(plan, placements);
}

} // namespace eklo::book::editor::dgr_workflows
