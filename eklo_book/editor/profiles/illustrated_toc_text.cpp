/*
 * Works in three passes: it collects the heading tops, gives each frame to an entry by its
 * vertical centre, then writes each entry's text followed by its frames' tokens. Captions are
 * matched last, by horizontal centre, and only among the frames of their own entry. The entries
 * are expected from top to bottom, since the last heading at or above a frame wins.
 */
#include "eklo_book/editor/profiles/illustrated_toc_text.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <map>

namespace eklo::book::editor::illustrated_toc {

namespace {

// Anything but an array of four gives a box with no sides. A null side stays absent alone: [10,
// null, 50, 80] keeps the other three.
PageBox box_of(const QJsonValue &value) {
    PageBox box;
    const QJsonArray items = value.toArray();
    if (items.size() != 4) return box;
    for (int i = 0; i < 4; ++i)
        if (items[i].isDouble()) box[i] = items[i].toDouble();
    return box;
}

bool complete(const PageBox &box) {
    return std::all_of(box.begin(), box.end(), [](const std::optional<double> &v) { return v.has_value(); });
}

// Both centres dereference the sides unchecked, so call them only on a box that passed complete().
double vertical_centre(const PageBox &box) { return (*box[1] + *box[3]) / 2.0; }
double horizontal_centre(const PageBox &box) { return (*box[0] + *box[2]) / 2.0; }

QString trimmed_end(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    return text.left(end);
}

// An "@" in the label would end the token early and a line break would split it, so "a@b" becomes
// "a b".
QString token_label(QString label) {
    label.replace(u'@', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    return label.trimmed();
}

} // namespace

QString format_illustrated_toc(const QList<QJsonObject> &candidates, const QList<TocFrame> &frames,
                               const TocEntryFormatter &format_entry, bool include_title) {
    struct Heading {
        qsizetype entry;
        double top;
    };
    QList<Heading> headings;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].contains(QStringLiteral("toc_heading_box"))) continue;
        // NaN makes every comparison below false, so such a heading owns no frame by position,
        // though it can still be the last heading that takes the unplaced ones.
        const PageBox box = box_of(candidates[i].value(QStringLiteral("toc_heading_box")));
        // A heading box without its top cannot place frames, yet the entry still counts as a heading.
        headings.append({i, box[1].value_or(std::nan(""))});
    }

    std::map<qsizetype, QList<TocFrame>> frames_of_entry;
    QList<TocFrame> unplaced;
    for (const TocFrame &frame : frames) {
        if (!complete(frame.box)) {
            unplaced.append(frame);
            continue;
        }
        const double centre = vertical_centre(frame.box);
        std::optional<qsizetype> owner;
        // No break on purpose of the rule: with tops 100 and 300, a centre of 250 goes to the
        // first heading and 350 to the second.
        for (const Heading &heading : headings)
            if (heading.top <= centre) owner = heading.entry;
        if (owner) frames_of_entry[*owner].append(frame);
        else unplaced.append(frame);
    }
    // Without entries there is nothing to attach frames to, so they are dropped and the result is
    // a single line feed.
    if (!unplaced.isEmpty() && !candidates.isEmpty()) {
        const qsizetype last = headings.isEmpty() ? candidates.size() - 1 : headings.last().entry;
        frames_of_entry[last].append(unplaced);
    }

    QStringList blocks;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QJsonObject &entry = candidates[i];
        blocks.append(trimmed_end(format_entry({entry}, include_title && i == 0)));
        QList<TocFrame> own = frames_of_entry[i];
        // Unplaced frames were appended after the others; sorting puts all of the entry's tokens
        // back in number order.
        std::stable_sort(own.begin(), own.end(),
                         [](const TocFrame &a, const TocFrame &b) { return a.position < b.position; });
        std::map<qsizetype, QString> labels;
        for (const QJsonValue &line_value : entry.value(QStringLiteral("toc_caption_lines")).toArray()) {
            if (own.isEmpty()) break;
            const QJsonObject line = line_value.toObject();
            const PageBox line_box = box_of(line.value(QStringLiteral("bbox")));
            if (!complete(line_box)) continue;
            const double centre = horizontal_centre(line_box);
            std::optional<qsizetype> nearest;
            double best = 0;
            for (qsizetype k = 0; k < own.size(); ++k) {
                if (!complete(own[k].box)) continue;
                const double distance = std::abs(horizontal_centre(own[k].box) - centre);
                // With frame centres 100 and 300, a line centred at 180 goes to the first (80
                // against 120). On a tie the earlier frame keeps it.
                if (!nearest || distance < best) {
                    nearest = k;
                    best = distance;
                }
            }
            // The first line nearest to a frame becomes its label; later lines nearest to the same
            // frame are ignored.
            if (nearest && !labels.contains(*nearest)) labels[*nearest] = line.value(QStringLiteral("text")).toString();
        }
        for (qsizetype k = 0; k < own.size(); ++k) {
            const auto label = labels.find(k);
            // The label is filled in last, so a percent sign in it is not taken for a place to
            // fill. A frame without a caption gives "[D1] @DIAGRAM3:@".
            blocks.append(QStringLiteral("[D1] @DIAGRAM%1:%2@")
                              .arg(own[k].position)
                              .arg(label == labels.end() ? QString() : token_label(label->second)));
        }
    }
    return trimmed_end(blocks.join(QStringLiteral("\n\n"))) + u'\n';
}

} // namespace eklo::book::editor::illustrated_toc
