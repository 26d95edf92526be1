#pragma once
// The printed diagram, task and answer headings of a page text as the page-cycle analysis reads
// them: task captions run into a sentence put on lines of their own, the heading lines with their
// caption, move-placement footnotes that repeat a caption set aside, and the frames of a page given
// the type and number of the heading that names them.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <utility>

namespace eklo::book::editor::page_cycle_scheme {

// The text's lines, a CR LF read as one break.
QStringList text_lines(const QString &content);

// A task or answer caption of `scope` that starts with a capital letter after a sentence's end
// (".", ";", "!" or "?") moves to a line of its own; the text before it loses its trailing blanks.
QString separate_task_headings(const QString &content, const QJsonObject &scope);

using NamedHeading = std::pair<int, diagram_profiles::CaptionHit>;
// (line number in the separated text, caption hit) of each line that reads as a heading and begins
// with a figure, diagram, base, task or answer caption (emphasis of one to three "*" or "_" aside).
QList<NamedHeading> named_diagram_headings(const QString &content, const QJsonObject &scope);

// For a page with more headings than `expected` frames: the headings without the move-placement
// notes that repeat an ordinary heading's caption, when that leaves exactly `expected`; otherwise
// the headings unchanged.
QList<NamedHeading> primary_caption_headings(const QString &content, const QList<NamedHeading> &headings,
                                             const QJsonObject &scope, int expected);

// The frames of a page in reading order (visual rows) when every one has a box, else by position.
QList<BookTarget *> frames_in_reading_order(QList<BookTarget *> frames);

// Page by page: where the page's headings are exactly as many as its frames, the frames in reading
// order take the headings' type and number ("profile_source" "analyze"; hand-set profiles stay);
// otherwise earlier "analyze" profiles of the page are removed and a warning says so. An empty
// profile is the default one.
QStringList analyze_frame_profiles(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                   const QJsonObject &profile = {});

// A mixed layout: each task takes the page scope's first task type and its task number ("scheme");
// the answers are then paired with the page's headings other than task headings.
QStringList analyze_inline_profiles(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                    const QJsonObject &profile = {});

} // namespace eklo::book::editor::page_cycle_scheme
