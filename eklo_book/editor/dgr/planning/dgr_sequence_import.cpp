/*
 * Matches numbered source files to the diagram frames of a book by page and slot in the file name,
 * by plain order, or by printed caption numbers. Page and order matching of files yields slots by
 * file name; the numbered matchers yield frames by chapter and number, together with issues for
 * the user to read. Caption matching can first be fed from the PDF text, which stores the printed
 * number on the frame, where it takes precedence over the title. Doubtful matches are left out and
 * not guessed. Exceptions are kept for missing chapter boundaries and for alignments too large to
 * compute.
 */
#include "eklo_book/editor/dgr/planning/dgr_sequence_import.h"

#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <set>
#include <vector>

namespace eklo::book::editor::dgr_sequence_import {

namespace {

// With Unicode properties, \s, \d and \b also follow Cyrillic text, so a Cyrillic letter directly
// after a number counts as part of the same word.
constexpr auto RX = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QString file_name(const SourceEntry &entry) { return QFileInfo(entry.path).fileName(); }

QVariantMap slot_record(const BookTarget &frame) {
    return {{QStringLiteral("page"), frame.page}, {QStringLiteral("position"), frame.position}};
}

// Goes through text, so "012" gives 12, while an empty value, "3.5" or a number too large for int
// gives none.
std::optional<int> whole(const QVariant &value) {
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return n;
}

// The first page of the chapters numbered above `chapter` that have a start; none when there is none.
std::optional<int> next_start(const ChapterStarts &starts, int chapter) {
    // Takes the smallest page, not the next chapter's, because starts need not rise: with chapter
    // 2 at page 40 and chapter 3 at page 30, the answer for chapter 1 is 30.
    std::optional<int> out;
    for (auto it = starts.upperBound(chapter); it != starts.end(); ++it) out = out ? std::min(*out, *it) : *it;
    return out;
}

// Chapters left without files are dropped too, so an empty result means there is no numbered file
// at all. Callers may then read `number` of each entry without a check.
FileGroups without_numberless(const FileGroups &groups) {
    FileGroups out;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        QList<SourceEntry> kept;
        for (const SourceEntry &e : it.value())
            if (e.number) kept << e;
        if (!kept.isEmpty()) out.insert(it.key(), kept);
    }
    return out;
}

// A printed number set on the frame wins over the title; one that cannot be read as an integer
// falls back to the title.
std::optional<qint64> frame_caption_number(const BookTarget &frame) {
    const QVariant printed = frame.extra.value(QStringLiteral("printed_number"));
    if (printed.isValid() && !printed.isNull()) {
        bool ok = false;
        const qint64 n = printed.toLongLong(&ok);
        if (ok) return n;
    }
    return title_caption_number(frame.title);
}

} // namespace

QList<BookTarget> in_frame_order(QList<BookTarget> frames) {
    std::stable_sort(frames.begin(), frames.end(), [](const BookTarget &a, const BookTarget &b) {
        return std::pair(a.page, a.position) < std::pair(b.page, b.position);
    });
    return frames;
}

// Takes the first caption word followed by digits anywhere in the title, so "Диа. 12" gives 12.
// Digits that do not fit 64 bits give none.
std::optional<qint64> title_caption_number(const QString &title) {
    static const QRegularExpression rx(QStringLiteral("(?:диаграмма|диа\\.?|diagram|fig\\.?)\\s*(\\d+)"), RX);
    const QRegularExpressionMatch m = rx.match(title);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const qint64 n = m.captured(1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

FileMapping page_file_mapping(const FileGroups &groups, const QString &template_text, const QList<BookTarget> &frames) {
    QList<QRegularExpression> patterns;
    // Each alternative has to match the whole file name. The inner group keeps both anchors in
    // force even if an alternative expands to a pattern with its own "|".
    for (const QString &alternative : template_text.split(u'|'))
        patterns << QRegularExpression(QStringLiteral("\\A(?:%1)\\z").arg(filename_pattern(alternative.trimmed())), RX);
    QMap<std::pair<int, int>, const BookTarget *> slot_frames;
    for (const BookTarget &frame : frames) slot_frames.insert({frame.page, frame.position}, &frame);
    FileMapping out;
    for (const QList<SourceEntry> &entries : groups) {
        for (const SourceEntry &entry : entries) {
            const QString name = file_name(entry);
            for (const QRegularExpression &pattern : patterns) {
                const QRegularExpressionMatch m = pattern.match(name);
                if (!m.hasMatch()) continue;
                // The number is read as the position on the page: page 12 and number 3 select
                // frame p12 #3. An alternative without a page group maps nothing, yet still ends
                // the search for this file.
                if (pattern.namedCaptureGroups().contains(QStringLiteral("page"))) {
                    const std::optional<int> page = whole(m.captured(QStringLiteral("page")));
                    const std::optional<int> slot = whole(m.captured(QStringLiteral("number")));
                    if (page && slot) {
                        // A slot that is not among the frames leaves the file unmapped without a
                        // message.
                        if (const auto it = slot_frames.constFind({*page, *slot}); it != slot_frames.cend())
                            out.insert(name, slot_record(**it));
                    }
                }
                break; // the first matching alternative decides
            }
        }
    }
    return out;
}

UngroupedScope ungrouped_scope(const FileGroups &groups, const ChapterStarts &starts, const QList<BookTarget> &frames,
                               const std::optional<QSet<int>> &chapters,
                               const std::optional<std::pair<int, int>> &pages) {
    UngroupedScope out;
    int chapter = 1;
    std::optional<int> from, to;
    // The page range runs from the earliest start among the chosen chapters up to, but not
    // including, the next start after the largest one. With starts 5, 20, 35 and 50 for chapters 1
    // to 4, choosing 2 and 3 gives pages 20 to 49. Chosen chapters without a start are tolerated
    // as long as one has it.
    if (chapters && !chapters->isEmpty()) {
        chapter = *std::min_element(chapters->begin(), chapters->end());
        const int largest = *std::max_element(chapters->begin(), chapters->end());
        for (int c : *chapters) {
            if (starts.contains(c)) from = from ? std::min(*from, starts.value(c)) : starts.value(c);
        }
        if (!from)
            throw core::ValueError(QStringLiteral("Chapter boundaries are missing from Contents. Use PDF pages."));
        to = next_start(starts, largest);
    }
    for (const BookTarget &frame : frames) {
        if (from && frame.page < *from) continue;
        if (to && frame.page >= *to) continue;
        // Both ends of the page range are included, unlike `to` above, and the two limits apply
        // together.
        if (pages && (frame.page < pages->first || frame.page > pages->second)) continue;
        out.frames << frame;
    }
    // The files of all groups become one list under the smallest chosen chapter, or 1 when none is
    // chosen. Joining the groups breaks the file order, hence the new sort.
    QList<SourceEntry> all;
    for (const QList<SourceEntry> &entries : groups) all << entries;
    sort_source_files(all);
    out.groups.insert(chapter, all);
    return out;
}

FileMapping sequential_file_mapping(const FileGroups &groups, const ChapterStarts &starts,
                                    const QList<BookTarget> &frames) {
    FileMapping out;
    const QList<BookTarget> ordered = in_frame_order(frames);
    // Without chapter starts the files are placed by number over the whole frame list. That result
    // is keyed by chapter and number, so it is translated back to file names; files without a
    // number have no key and are left out.
    if (starts.isEmpty()) {
        const NumberedMapping numbered = map_ordinal_targets(groups, ordered, {});
        for (auto it = groups.begin(); it != groups.end(); ++it) {
            for (const SourceEntry &e : it.value()) {
                if (!e.number) continue;
                const auto found = numbered.mapping.find({it.key(), *e.number});
                if (found != numbered.mapping.end()) out.insert(file_name(e), slot_record(found->second));
            }
        }
        return out;
    }
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // A chapter without a known start has no page span to fill, so its files stay unmapped.
        if (!starts.contains(it.key())) continue;
        const int from = starts.value(it.key());
        const std::optional<int> to = next_start(starts, it.key());
        QList<const BookTarget *> span;
        for (const BookTarget &frame : ordered) {
            if (frame.page >= from && (!to || frame.page < *to)) span << &frame;
        }
        // Pairs the files and frames of a chapter by their place in the lists, whatever the file
        // numbers say. Surplus on either side is left over: five files and three frames give three
        // pairs.
        const qsizetype n = std::min(span.size(), it.value().size());
        for (qsizetype i = 0; i < n; ++i) out.insert(file_name(it.value()[i]), slot_record(*span[i]));
    }
    return out;
}

// Chooses the matcher: by order when captions are not wanted, by captions alone when there are no
// numbered files, otherwise by aligning file numbers with captions.
NumberedMapping map_targets(const FileGroups &groups, const ChapterStarts &starts, const QList<BookTarget> &frames,
                            bool use_captions, bool zero_is_base, const std::optional<ChapterAnchors> &anchors) {
    const FileGroups numbered = without_numberless(groups);
    if (!use_captions) return map_ordinal_targets(numbered, frames, anchors.value_or(ChapterAnchors{}), zero_is_base);
    if (numbered.isEmpty()) return map_caption_targets(starts, frames);
    FileGroups sources = numbered;
    // With this flag number 0 means a base file, so it must not be matched to a caption.
    if (zero_is_base) {
        for (auto it = sources.begin(); it != sources.end(); ++it) {
            it.value().removeIf([](const SourceEntry &e) { return *e.number == 0; });
        }
    }
    return align_numbered_targets(sources, frames);
}

// Gives each chapter a run of consecutive frames and places its files in it by number. An anchor
// fixes where a chapter starts; a chapter without one begins right after the frames the previous
// chapter needs.
NumberedMapping map_ordinal_targets(const FileGroups &groups, const QList<BookTarget> &frames,
                                    const ChapterAnchors &anchors, bool zero_is_base) {
    NumberedMapping out;
    const QList<BookTarget> ordered = in_frame_order(frames);
    const qsizetype count = ordered.size();
    QMap<std::pair<int, int>, qsizetype> index_of;
    for (qsizetype i = 0; i < count; ++i) index_of.insert({ordered[i].page, ordered[i].position}, i);

    QMap<int, qsizetype> anchor_index;
    std::optional<qsizetype> previous;
    for (auto it = anchors.begin(); it != anchors.end(); ++it) {
        const std::optional<int> page = whole(it->page), position = whole(it->position);
        const auto found = page && position ? index_of.constFind({*page, *position}) : index_of.cend();
        // Anchors must name existing frames and move strictly forward from chapter to chapter. One
        // bad anchor stops the mapping with this single issue, since the runs of its neighbours
        // depend on it.
        if (found == index_of.cend() || (previous && *found <= *previous)) {
            out.issues << QStringLiteral(
                "Chapter starts are missing from Markup or out of order. Correct the chapter boundaries.");
            return out;
        }
        anchor_index.insert(it.key(), *found);
        previous = *found;
    }

    // One chapter's share of the frame list. `offset` is the file number that belongs to the first
    // frame, `needed` the frames its numbers span, and `first` to `end` (exclusive) the run it may
    // use.
    struct Chapter {
        int number;
        QList<SourceEntry> visible;
        qint64 offset = 1;
        qint64 needed = 0;
        qsizetype first = 0, end = 0;
    };
    std::vector<Chapter> chapters;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        Chapter c{it.key(), {}};
        bool has_zero = false;
        qint64 largest = 0;
        for (const SourceEntry &e : it.value()) {
            if (!e.number) continue;
            if (*e.number == 0) has_zero = true;
            if (zero_is_base && *e.number == 0) continue;
            c.visible << e;
            largest = c.visible.size() == 1 ? *e.number : std::max(largest, *e.number);
        }
        if (c.visible.isEmpty()) continue;
        // Numbering starts at 0 if a file 0 is present and not a base. Files 0 to 4 then need five
        // frames, files 1 to 4 need four. Gaps count as well: 1, 2 and 5 need five, which keeps 5
        // on the fifth frame.
        c.offset = !zero_is_base && has_zero ? 0 : 1;
        c.needed = largest - c.offset + 1;
        chapters.push_back(std::move(c));
    }
    qsizetype running = 0;
    // The starts of all chapters are fixed before any file is placed, because a chapter's end
    // depends on the next one's start. If chapter 1 needs five frames from index 0, chapter 2
    // begins at 5, unless its anchor says 7.
    for (Chapter &c : chapters) {
        if (anchor_index.contains(c.number)) running = anchor_index.value(c.number);
        c.first = running;
        running += qsizetype(std::max<qint64>(0, c.needed));
    }
    for (size_t i = 0; i < chapters.size(); ++i) {
        Chapter &c = chapters[i];
        qsizetype end = i + 1 < chapters.size() ? chapters[i + 1].first : count;
        end = std::min(end, count);
        // Later anchors limit the run even if their chapter has no files and so no entry in
        // `chapters`.
        for (auto it = anchor_index.upperBound(c.number); it != anchor_index.end(); ++it) end = std::min(end, *it);
        c.end = end;
        for (const SourceEntry &e : c.visible) {
            // With `first` 5 and numbering from 1, file 3 lands on index 5 + 3 - 1 = 7.
            const qint64 index = qint64(c.first) + *e.number - c.offset;
            if (index >= c.first && index < c.end) {
                out.mapping[{c.number, *e.number}] = ordered[qsizetype(index)];
            } else {
                out.issues << QStringLiteral("%1: ordinal %2 is outside the available chapter frames.")
                                  .arg(file_name(e))
                                  .arg(*e.number);
            }
        }
        // A start can lie beyond the end, hence the floor of zero. A mismatch in either direction
        // is reported, but the files already placed keep their frames.
        const qint64 available = std::max<qint64>(0, qint64(c.end) - qint64(c.first));
        if (available != c.needed) {
            out.issues << QStringLiteral("Chapter %1: %2 frames available, %3 expected from DGR numbers. Review "
                                         "mapping or adjust the chapter start.")
                              .arg(c.number)
                              .arg(available)
                              .arg(c.needed);
        }
    }
    return out;
}

// Reads chapter and number from titles alone, walking the frames in the order given, which should
// be book order: a falling number is taken as a sign of a new chapter.
NumberedMapping map_caption_targets(const ChapterStarts &starts, const QList<BookTarget> &frames) {
    NumberedMapping out;
    std::optional<int> current;
    std::optional<qint64> previous;
    std::set<NumberKey> ambiguous;
    for (const BookTarget &frame : frames) {
        QList<int> eligible;
        for (auto it = starts.begin(); it != starts.end(); ++it) {
            const auto next = starts.constFind(it.key() + 1);
            // The page where the next chapter starts counts for both chapters, since the old one
            // may end on it. With starts 5 and 20, page 20 is open to chapters 1 and 2, page 21 to
            // chapter 2 only. If the next chapter number has no start, the range has no upper end.
            if (*it <= frame.page && (next == starts.cend() || *next >= frame.page)) eligible << it.key();
        }
        const std::optional<qint64> number = title_caption_number(frame.title);
        if (!number || eligible.isEmpty()) {
            out.issues << QStringLiteral("p%1 #%2: no unambiguous chapter/diagram caption")
                              .arg(frame.page)
                              .arg(frame.position);
            continue;
        }
        // Once the page is outside the current chapter, the earliest possible chapter takes over
        // and the previous number no longer matters.
        if (!current || !eligible.contains(*current)) {
            current = eligible.first();
            previous.reset();
        }
        // On a shared page a number that does not rise marks the change of chapter: caption 14
        // followed by 1 moves from chapter 1 to chapter 2.
        if (previous && *number <= *previous && eligible.last() > *current) current = eligible.last();
        const NumberKey key{*current, *number};
        // A second frame with the same key removes the first as well, since neither can be
        // preferred. Remembering the key keeps a third one from being mapped and the issue from
        // being repeated.
        if (ambiguous.count(key) == 0) {
            if (out.mapping.count(key)) {
                out.mapping.erase(key);
                ambiguous.insert(key);
                out.issues << QStringLiteral("Chapter %1, diagram %2: repeated caption; explicit mapping required")
                                  .arg(key.first)
                                  .arg(key.second);
            } else {
                out.mapping[key] = frame;
            }
        }
        previous = number;
    }
    return out;
}

// Finds the longest common subsequence of file numbers and frame captions, both in their given
// order. A file is mapped only if each best alignment pairs it with the same frame; the chapter is
// not compared, only the order carries it.
NumberedMapping align_numbered_targets(const FileGroups &groups, const QList<BookTarget> &frames) {
    NumberedMapping out;
    std::vector<NumberKey> sources;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        for (const SourceEntry &e : it.value())
            if (e.number) sources.emplace_back(it.key(), *e.number);
    }
    std::vector<std::optional<qint64>> captions;
    for (const BookTarget &frame : frames) captions.push_back(frame_caption_number(frame));
    const size_t s = sources.size(), t = captions.size();
    const size_t width = t + 1;
    const size_t cells = (s + 1) * width;
    // Linux hands out more than it holds and the zero fill would then end the editor instead of
    // failing here: two tables of this many cells (1 GiB) are the most the alignment asks for.
    constexpr size_t most_cells = size_t(1) << 27;
    // Dividing back detects a product that wrapped around, which would otherwise slip under the
    // limit. Up to the limit, 10,000 files by 10,000 frames still pass and 12,000 by 12,000 do
    // not.
    if ((width != 0 && cells / width != s + 1) || cells > most_cells)
        throw core::RuntimeError(
            QStringLiteral("Too many sources and frames to align by captions: %1 x %2. Choose a smaller range.")
                .arg(s)
                .arg(t));
    std::vector<quint32> forward, backward;
    try {
        forward.assign(cells, 0);
        backward.assign(cells, 0);
    } catch (const std::bad_alloc &) {
        throw core::RuntimeError(
            QStringLiteral("Not enough memory to align %1 sources with %2 frames by their captions").arg(s).arg(t));
    }
    const auto at = [width](std::vector<quint32> &table, size_t i, size_t j) -> quint32 & {
        return table[i * width + j];
    };
    const auto matches = [&](size_t i, size_t j) { return captions[j] && *captions[j] == sources[i].second; };
    // `forward` at i, j is the best match count of the first i files with the first j frames. Row
    // and column 0 stay zero and stand for an empty side.
    for (size_t i = 1; i <= s; ++i) {
        for (size_t j = 1; j <= t; ++j) {
            at(forward, i, j) = matches(i - 1, j - 1) ? at(forward, i - 1, j - 1) + 1
                                                      : std::max(at(forward, i - 1, j), at(forward, i, j - 1));
        }
    }
    // `backward` at i, j is the same count for the files from i and the frames from j onward. It
    // is filled from the end because each cell needs the row below and the column to the right.
    for (size_t i = s; i-- > 0;) {
        for (size_t j = t; j-- > 0;) {
            at(backward, i, j) = matches(i, j) ? at(backward, i + 1, j + 1) + 1
                                               : std::max(at(backward, i + 1, j), at(backward, i, j + 1));
        }
    }
    const quint32 best = at(forward, s, t);
    std::vector<bool> frame_taken(t, false);
    for (size_t i = 0; i < s; ++i) {
        std::optional<size_t> only;
        int on_optimum = 0;
        for (size_t j = 0; j < t; ++j) {
            // The pair lies on a best alignment exactly when the best before it, the pair itself
            // and the best after it add up to the total.
            if (matches(i, j) && at(forward, i, j) + 1 + at(backward, i + 1, j + 1) == best) {
                ++on_optimum;
                only = j;
            }
        }
        if (on_optimum != 1) continue;
        // A single candidate frame is not enough: a best alignment may also leave the file out.
        // With number 1 in chapters 1 and 2 and one frame captioned 1, each file has one
        // candidate, but skipping it still reaches the total of 1, so neither is mapped.
        bool always_matched = true;
        for (size_t j = 0; j <= t && always_matched; ++j) {
            if (at(forward, i, j) + at(backward, i + 1, j) >= best) always_matched = false;
        }
        if (!always_matched) continue;
        out.mapping[sources[i]] = frames[qsizetype(*only)];
        frame_taken[*only] = true;
    }
    // Frames without a caption number are reported too, with nothing after the word caption.
    for (size_t j = 0; j < t; ++j) {
        if (frame_taken[j]) continue;
        out.issues << QStringLiteral("p%1 #%2: no unique source DGR for caption %3")
                          .arg(frames[qsizetype(j)].page)
                          .arg(frames[qsizetype(j)].position)
                          .arg(captions[j] ? QString::number(*captions[j]) : QString());
    }
    return out;
}

// Finds the caption line at the lower edge of each frame and writes its number and text to the
// frame. It has to run before caption matching to have an effect there.
void apply_pdf_caption_numbers(const dgr_workflows::PageLines &lines, QList<BookTarget> &frames) {
    // The caption must open the line, with at most one letter in front. The closing \b rejects a
    // number that runs into a letter, such as "12a".
    static const QRegularExpression start(QStringLiteral("^\\s*[a-zа-я]?(?:диа\\.?|diagram|fig\\.?)\\s*(\\d+)\\b"), RX);
    struct Caption {
        QRectF box;
        qint64 number;
        QString text;
    };
    QMap<int, QList<Caption>> page_captions;
    struct Proposal {
        qsizetype frame;
        int page;
        qsizetype line;
    };
    std::vector<Proposal> proposals;
    for (qsizetype f = 0; f < frames.size(); ++f) {
        const BookTarget &frame = frames[f];
        if (!frame.has_box()) continue;
        // A page's lines are fetched once, on its first frame with a box; a page without captions
        // is remembered as an empty list.
        if (!page_captions.contains(frame.page)) {
            QList<Caption> found;
            for (const dgr_workflows::CaptionLine &line : lines(frame.page)) {
                const QRegularExpressionMatch m = start.match(line.text);
                if (m.hasMatch()) found << Caption{line.box, m.captured(1).toLongLong(), line.text};
            }
            page_captions.insert(frame.page, found);
        }
        const QList<Caption> &captions = page_captions[frame.page];
        const double left = *frame.box[0], right = *frame.box[2], bottom = *frame.box[3];
        std::vector<std::pair<double, qsizetype>> candidates;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const QRectF &box = captions[i].box;
            // The caption must start between 5 units left of the frame and its right edge, with
            // its top from 22 above to 20 below the frame's bottom. For a left edge of 100 and a
            // bottom of 400, a line at 97, 408 fits and one at 97, 421 does not.
            if (box.left() < left - 5 || box.left() > right) continue;
            if (box.top() < bottom - 22 || box.top() > bottom + 20) continue;
            candidates.emplace_back(std::abs(box.top() - bottom), i);
        }
        if (candidates.empty()) continue;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // Two nearest lines less than 2 units apart in distance but with different numbers leave
        // the frame unchanged, for instance 12 at distance 6 and 13 at 7.5.
        if (candidates.size() > 1 && candidates[1].first - candidates[0].first < 2 &&
            captions[candidates[1].second].number != captions[candidates[0].second].number)
            continue;
        proposals.push_back({f, frame.page, candidates[0].second});
    }
    // Needs the proposals of all frames first: a caption line claimed by two frames is given to
    // neither, whichever came earlier.
    for (const Proposal &p : proposals) {
        const auto same_line = [&p](const Proposal &o) { return o.page == p.page && o.line == p.line; };
        if (std::count_if(proposals.begin(), proposals.end(), same_line) > 1) continue;
        const Caption &caption = page_captions[p.page][p.line];
        BookTarget &frame = frames[p.frame];
        // `frame_caption_number` reads this value ahead of the title, and the new title replaces
        // whatever the frame had.
        frame.extra.insert(QStringLiteral("printed_number"), caption.number);
        frame.title = caption.text.trimmed();
        frame.extra.insert(QStringLiteral("title_source"), QStringLiteral("pdf_caption"));
    }
}

void apply_pdf_caption_numbers(const recognition::PdfDocument &doc, QList<BookTarget> &frames) {
    apply_pdf_caption_numbers(dgr_workflows::page_lines_of(doc), frames);
}

} // namespace eklo::book::editor::dgr_sequence_import
