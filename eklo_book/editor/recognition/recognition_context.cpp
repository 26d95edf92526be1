/*
 * Gathers what is known about each diagram before its image is read, and decides whether its
 * starting stones come from a known position or from the image. Preparation matches items to book
 * slots and attaches text, grid and stones drawn in the PDF; the resolver then picks a position,
 * and a recognised setup is shared with the items that depend on it. The steps pass data through
 * underscore keys in each item's extra map. Preparation comes first, since it clears setups shared
 * earlier. Page boxes are in points, hint boxes in pixels from the crop's corner.
 */
#include "eklo_book/editor/recognition/recognition_context.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_recognition/pdf_document.h"
#include "eklo_recognition/pdf_vector_geometry.h"
#include "eklo_recognition/pdf_vector_glyphs.h"
#include "eklo_recognition/pdf_vector_grids.h"

#include <QMap>

#include <algorithm>
#include <cmath>
#include <map>

namespace eklo::book {

using recognition::StaticPosition;

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.recognition_context"));
    return log;
}

// Keys of the item's extra map. SESSION holds a setup recognised in this run, VARIANT0 the
// position chosen for the item, DECISION how it was chosen, DECISION_KEY the question that an
// earlier answer belongs to, and PARENT a page and position pair naming the item's source.
const QString SESSION = QStringLiteral("_session_static_position");
const QString VARIANT0 = QStringLiteral("_variant0_static_position");
const QString DECISION = QStringLiteral("_variant0_static_decision");
const QString DECISION_KEY = QStringLiteral("_variant0_static_decision_key");
const QString PARENT = QStringLiteral("_recognition_parent_slot");
const QString EMPTY_BOARD_SGF = QStringLiteral("(;GM[1]FF[4]SZ[19])");
const QString START_HINT = QStringLiteral("GC[Eklo start: ");
constexpr double BOX_TOLERANCE = 0.1; // points

// The index wins when it is set; a result below 1 means the item has no slot.
int slot_position(const RecognitionItem &item) { return item.index > 0 ? item.index : item.dia_position; }

bool has_box(const std::array<double, 4> &b) { return b[0] != 0 || b[1] != 0 || b[2] != 0 || b[3] != 0; }
bool has_box(const std::array<int, 4> &b) { return b[2] > b[0] && b[3] > b[1]; }

// All four edges must be known and agree within the tolerance: a stored 72.04 matches 72.1, while
// 72.25 does not, and a slot with a missing edge matches nothing.
bool box_matches(const Placement &slot, const std::array<double, 4> &box) {
    for (int i = 0; i < 4; ++i)
        if (!slot.box[i] || std::abs(double(*slot.box[i]) - box[i]) > BOX_TOLERANCE) return false;
    return true;
}

// Page points to crop pixels: at scale 2 with a crop starting at pixel 180, a left edge at 100
// points becomes 200 - 180 = 20.
QVariantList box_list(const QRectF &r, double s, int bx0, int by0) {
    return {r.left() * s - bx0, r.top() * s - by0, r.right() * s - bx0, r.bottom() * s - by0};
}

QVariantList number_list(const std::vector<double> &values) {
    QVariantList out;
    for (const double v : values) out.append(v);
    return out;
}

// The page's words from its text lines: runs of characters between blanks, with their joint box.
// A glyph of a font that maps its codes to no text (go.sty's numbered stones, code 55 for 55) is no
// character of a word: it parts words as a blank does.
struct Word {
    QString text;
    QRectF box;
};
std::vector<Word> page_words(const recognition::PdfPage &page) {
    std::vector<Word> words;
    for (const recognition::PageLine &line : page.content().lines) {
        Word word;
        // Also called at the end of each line, so a word never runs over two lines; an empty word
        // is not stored, so runs of blanks add nothing.
        const auto flush = [&] {
            if (!word.text.isEmpty()) words.push_back(word);
            word = Word{};
        };
        for (const recognition::PageChar &c : line.chars) {
            if (c.code == U' ' || c.code == U'\t' || c.code == 0xA0 || c.code == U'\n' || !c.text_mapped) {
                flush();
                continue;
            }
            word.text += QString::fromUcs4(&c.code, 1);
            word.box = word.box.isNull() ? c.box : word.box.united(c.box);
        }
        flush();
    }
    return words;
}

QString last_line(const QString &text) {
    const QStringList lines = text.trimmed().split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? text.trimmed() : lines.last().trimmed();
}

QString error_text(const std::exception &e) {
    QString message = QString::fromUtf8(e.what()).trimmed();
    if (const auto *error = dynamic_cast<const core::Error *>(&e)) {
        const QString kind = QString::fromLatin1(error->kind());
        return message.isEmpty() ? kind : kind + QStringLiteral(": ") + message;
    }
    return message.isEmpty() ? QStringLiteral("Error") : message;
}

// The text lines printed next to a board: below it (up to a third of its height, at least four
// lines of 10 points), or beside it, left or right, within half its width and overlapping its
// rows; in order from the top. Their replay notes stand in for those of the book's own text.
QStringList lines_next_to(const recognition::PdfPage &page, const QRectF &board) {
    // A board 90 points high gets the 40-point minimum, one 180 points high gets 60. The 2 points
    // of slack in the tests below let in text boxes that slightly overlap the frame's edge.
    const double below = std::max(40.0, board.height() / 3);
    const double aside = board.width() / 2;
    std::vector<const recognition::PageLine *> near;
    for (const recognition::PageLine &line : page.content().lines) {
        const QRectF &b = line.box;
        if (b.isEmpty()) continue;
        const bool under = b.top() >= board.bottom() - 2 && b.top() <= board.bottom() + below &&
                           b.right() > board.left() && b.left() < board.right();
        const bool beside = b.bottom() > board.top() && b.top() < board.bottom() &&
                            ((b.left() >= board.right() - 2 && b.left() <= board.right() + aside) ||
                             (b.right() <= board.left() + 2 && b.right() >= board.left() - aside));
        if (under || beside) near.push_back(&line);
    }
    // Tops are compared exactly: treating near heights as equal would not be a consistent order
    // for the sort.
    std::stable_sort(near.begin(), near.end(), [](const auto *a, const auto *b) {
        return a->box.top() != b->box.top() ? a->box.top() < b->box.top() : a->box.left() < b->box.left();
    });
    QStringList out;
    for (const recognition::PageLine *line : near)
        if (const QString text = line->text().trimmed(); !text.isEmpty()) out.append(text);
    return out;
}

void attach_pdf_hints(RecognitionContextHost &host, RecognitionItem &item,
                      std::map<int, std::vector<Word>> &words_by_page) {
    const double s = item.render_scale > 0 ? item.render_scale : RECOGNITION_RENDER_SCALE;
    const auto [bx0, by0, bx1, by1] = item.crop_box;
    const recognition::PdfPage *page = host.pdf_page ? host.pdf_page(item.page) : nullptr;
    if (!page) throw core::RuntimeError(QStringLiteral("PDF hints need the page through MuPDF"));

    // Words are read once per page and kept for the other diagrams on it.
    auto found = words_by_page.find(item.page);
    if (found == words_by_page.end()) found = words_by_page.emplace(item.page, page_words(*page)).first;
    QVariantList glyphs;
    for (const Word &w : found->second) {
        const double x = w.box.left() * s, y = w.box.top() * s;
        // A word belongs to the crop by its top left corner, and the right and bottom edges are
        // exclusive: for a crop from 100 to 400, x = 399.5 is in and 400 is out.
        if (x >= bx0 && x < bx1 && y >= by0 && y < by1)
            glyphs.append(
                QVariantMap{{QStringLiteral("text"), w.text}, {QStringLiteral("box"), box_list(w.box, s, bx0, by0)}});
    }
    // Stored now because the function can return early. The list is stored again at the end, since
    // the map holds its own copy and does not see glyphs appended later.
    item.extra.insert(QStringLiteral("_pdf_glyph_hints"), glyphs);
    // The frame without its margin: the cut box when the item has one, else the crop less the
    // right and bottom margin.
    const auto &[sx0, sy0, sx1, sy1] = item.source_box_pdf;
    const QRectF board_box = sx1 > sx0 && sy1 > sy0
                                 ? QRectF(QPointF(sx0, sy0), QPointF(sx1, sy1))
                                 : QRectF(QPointF(bx0 / s, by0 / s), QPointF((bx1 - RECOGNITION_CROP_PADDING * s) / s,
                                                                             (by1 - RECOGNITION_CROP_PADDING * s) / s));
    item.extra.insert(QStringLiteral("_pdf_diagram_notes"), lines_next_to(*page, board_box));

    const QRectF crop(QPointF(bx0 / s, by0 / s), QPointF(bx1 / s, by1 / s));
    const std::vector<recognition::VectorStone> circles = recognition::vector_stones(*page, crop);
    // The slot's SGF comes from _book_geometry, so the book match must run before this; an item
    // without one is measured against an empty 19-line board.
    const QString &sgf_for_grid = item.extra.value(QStringLiteral("_book_geometry")).toMap().value("sgf").toString();
    std::optional<recognition::GeometryResult> measured;
    // A ValueError means that no grid was measured, and the line step is then looked for in the
    // page's grid boxes; other errors go up to the wrapper.
    try {
        measured = recognition::vector_board_geometry(*page, crop,
                                                      sgf_for_grid.isEmpty() ? EMPTY_BOARD_SGF : sgf_for_grid, s);
    } catch (const core::ValueError &) {
        measured.reset();
    }
    if (measured)
        item.extra.insert(
            QStringLiteral("_pdf_vector_grid"),
            QVariantMap{{QStringLiteral("columns"), number_list(measured->columns)},
                        {QStringLiteral("rows"), number_list(measured->rows)},
                        {QStringLiteral("edges"), QVariantMap{{QStringLiteral("top"), measured->edges.top},
                                                              {QStringLiteral("bottom"), measured->edges.bottom},
                                                              {QStringLiteral("left"), measured->edges.left},
                                                              {QStringLiteral("right"), measured->edges.right}}}});
    // Marks, stone glyphs and footnotes are read only for boards with stones drawn as vectors, so
    // the work ends here for the others.
    if (circles.empty()) return;

    QVariantList stones;
    for (const recognition::VectorStone &c : circles)
        stones.append(QVariantMap{{QStringLiteral("center"), QVariantList{c.x * s - bx0, c.y * s - by0}},
                                  {QStringLiteral("radius"), c.radius * s},
                                  {QStringLiteral("color"), c.color}});
    item.extra.insert(QStringLiteral("_pdf_vector_stones"), stones);
    std::optional<double> step;
    if (measured && !measured->columns.empty()) {
        // The measured columns are in pixels, so the mean gap is divided by the scale to give
        // points: 19 columns from 20 to 380 at scale 2 give 360 / 18 / 2 = 10. The lower bound of
        // 1 avoids a division by zero for a single column, whose step of 0 is not kept.
        const double line_step = std::abs(measured->columns.back() - measured->columns.front()) /
                                 double(std::max<size_t>(1, measured->columns.size() - 1)) / s;
        QVariantList marks;
        for (const recognition::BoardMark &m : recognition::board_marks(*page, crop, line_step))
            marks.append(
                QVariantMap{{QStringLiteral("center"), QVariantList{m.center.x() * s - bx0, m.center.y() * s - by0}},
                            {QStringLiteral("kind"), m.kind}});
        item.extra.insert(QStringLiteral("_pdf_vector_marks"), marks);
        if (line_step > 0) step = line_step;
    }
    // Falls back to the grid box in the page's drawing that best fits the crop; without a positive
    // step the remaining hints, which need it, are left out.
    if (!step)
        if (const auto board = recognition::best_match(crop, recognition::vector_grid_boxes(*page)))
            if (board->step > 0) step = board->step;
    if (!step) return;
    for (const recognition::GlyphHint &g : recognition::glyph_hints(*page, crop, circles, *step))
        glyphs.append(
            QVariantMap{{QStringLiteral("text"), g.text}, {QStringLiteral("box"), box_list(g.box, s, bx0, by0)}});
    item.extra.insert(QStringLiteral("_pdf_glyph_hints"), glyphs);
    item.extra.insert(QStringLiteral("_pdf_footnote_hints"), recognition::footnote_hints(*page, board_box, *step));
}

// Runs one look-up on a connection of its own; nothing unless every table it needs exists.
std::optional<StaticPosition>
on_book_tables(RecognitionContextHost &host, const QStringList &tables,
               const std::function<std::optional<StaticPosition>(Cursor &, const SlotDbConfig &)> &work) {
    return on_books_connection(host.open_connection, [&](BooksConnection &books) -> std::optional<StaticPosition> {
        Cursor cursor = books.connection->cursor();
        // A missing table gives nothing rather than an SQL error, so a database without these
        // tables simply has no known position.
        for (const QString &t : tables)
            if (!_viewer_table_exists(cursor, t, books.config)) return std::nullopt;
        return work(cursor, books.config);
    });
}

std::optional<StaticPosition> setup_of(const QString &sgf, const QVariant &page, const QVariant &position) {
    if (sgf.trimmed().isEmpty()) return std::nullopt;
    return _recognized_static_position_from_sgf(sgf, page, position);
}

struct Tables {
    QString links, pages, diagrams, p;
    explicit Tables(const SlotDbConfig &config)
        : links(_dgr_table_name(config, QStringLiteral("page_diagram_links"))),
          pages(_dgr_table_name(config, QStringLiteral("book_pages"))),
          diagrams(_dgr_table_name(config, QStringLiteral("book_diagrams"))), p(_dgr_placeholder(config)) {}
};

// The SGF of the slot's links: with `variation_only` the first link with a variant above 0, else
// the variant-0 link first; then by link id.
std::optional<QString> slot_sgf(Cursor &cursor, const SlotDbConfig &config, qint64 book_id, int page, int position,
                                bool variation_only) {
    const Tables t(config);
    QString sql = "SELECT bd.sgf FROM " + t.links + " pdl JOIN " + t.pages + " bp ON bp.page_id = pdl.page_id JOIN " +
                  t.diagrams + " bd ON bd.diagram_id = pdl.diagram_id WHERE bp.book_id = " + t.p +
                  " AND bp.page_number = " + t.p + " AND pdl.position_on_page = " + t.p;
    // COALESCE makes a NULL variant count as 0. With links of variants 2, 0 and 1 in link order,
    // the plain call picks the variant-0 link and the variation call the one with variant 2, the
    // lowest id above 0. Without a variant-0 link the plain call falls back to a variation.
    if (variation_only) sql += " AND COALESCE(pdl.n_var, 0) > 0 ORDER BY pdl.link_id";
    else sql += " ORDER BY CASE WHEN COALESCE(pdl.n_var, 0) = 0 THEN 0 ELSE 1 END, pdl.link_id";
    const auto row = cursor.execute(sql, {book_id, page, position}).fetchone();
    if (!row) return std::nullopt;
    return (*row)[0].toString();
}

} // namespace

QString previous_page_task_key(qint64 book_id) {
    return QStringLiteral("recognition_previous_page_task_%1").arg(book_id);
}

bool previous_page_task_enabled(const BookEditorSettings *settings, const std::optional<qint64> &book_id) {
    if (!settings || !book_id) return false;
    // Only a stored JSON boolean counts: a value of 1 or "true" reads as off.
    const QJsonValue v = settings->get(previous_page_task_key(*book_id), false);
    return v.isBool() ? v.toBool() : false;
}

std::optional<StaticPosition> _recognized_static_position_from_sgf(const QString &sgf_text, const QVariant &page,
                                                                   const QVariant &position) {
    try {
        return recognition::setup_from_sgf(sgf_text, page, position);
    } catch (const core::ValueError &) {
    } catch (const core::KeyError &) {
    } catch (const core::TypeError &) {
    }
    return std::nullopt;
}

namespace {

void attach_pdf_hints_logged(RecognitionContextHost &host, RecognitionItem &item,
                             std::map<int, std::vector<Word>> &words_by_page) {
    // A page straightened before cutting: its text and drawing lie turned against the crop.
    if (item.page_turn != 0) return;
    // Hints stored before an error stay on the item, and the last line of the error is kept beside
    // them.
    try {
        attach_pdf_hints(host, item, words_by_page);
    } catch (const std::exception &e) {
        const QString error = error_text(e);
        logger().warning(
            QStringLiteral("PDF hints unavailable for p%1 #%2\n%3").arg(item.page).arg(item.index).arg(error));
        item.extra.insert(QStringLiteral("_pdf_hints_error"), last_line(error));
    }
}

} // namespace

// Changes the items in place: a matching slot gives an item its number, diagram id and SGF, the
// page gives it the PDF hints, and the last step works out which items depend on others.
void _prepare_book_recognition_context(RecognitionContextHost &host, QList<RecognitionItem> &items) {
    if (items.isEmpty()) return;
    if (!host.book_id) {
        // A PDF open without its book still has its own text and drawing: the numbers it sets on
        // the stones are the page's, whatever the image reading makes of them. There are no slots
        // to match and no links; a page MuPDF does not have gives nothing.
        std::map<int, std::vector<Word>> words_by_page;
        // The page is tested here because attach_pdf_hints throws without one; with a book the
        // same case ends as a warning and an error note on the item.
        for (RecognitionItem &item : items)
            if (has_box(item.crop_box) && item.page >= 1 && host.pdf_page && host.pdf_page(item.page))
                attach_pdf_hints_logged(host, item, words_by_page);
        return;
    }
    int first = items.first().page, last = items.first().page;
    for (const RecognitionItem &item : items) {
        first = std::min(first, item.page);
        last = std::max(last, item.page);
    }
    QList<Placement> placements;
    try {
        placements = host.load_placements ? host.load_placements(first, last)
                                          : load_placements(*host.book_id, first, last, false);
    } catch (const std::exception &e) {
        // Without placements the items go on unmatched: they get no book geometry, but still PDF
        // hints.
        logger().warning(
            QStringLiteral("Could not load book geometry for recognition: %1").arg(QString::fromUtf8(e.what())));
        placements.clear();
    }
    // (page, position) -> the slot's last link by link id.
    QMap<std::pair<int, int>, const Placement *> table;
    QMap<int, QList<const Placement *>> by_page;
    // The table holds pointers into placements, so that list must not change until the loop over
    // the items is done. Of links 5 and 9 at one position, 9 stays.
    for (const Placement &p : placements) {
        if (!p.position) continue;
        const auto key = std::pair{p.page, *p.position};
        const auto at = table.constFind(key);
        if (at == table.cend() || (*at)->link_id < p.link_id) table.insert(key, &p);
    }
    for (const auto *p : std::as_const(table)) by_page[p->page].append(p);

    std::map<int, std::vector<Word>> words_by_page;
    for (RecognitionItem &item : items) {
        // A setup left from an earlier run would otherwise be taken as a result of this one.
        item.extra.remove(SESSION);
        const Placement *row = nullptr;
        // A cut box identifies the slot by place, and the item then takes over the slot's number.
        // No match, or more than one, leaves the item without a slot; its own number is not tried
        // instead.
        if (has_box(item.source_box_pdf)) {
            QList<const Placement *> matches;
            for (const Placement *p : by_page.value(item.page))
                if (box_matches(*p, item.source_box_pdf)) matches.append(p);
            if (matches.size() == 1) {
                row = matches.first();
                item.index = *row->position;
                item.dia_position = *row->position;
            }
        } else {
            row = table.value(std::pair{item.page, slot_position(item)}, nullptr);
        }
        // A slot with a blank SGF gives no geometry, and the item keeps the diagram id it came
        // with.
        if (row && !row->sgf.trimmed().isEmpty()) {
            QVariantMap geometry = row->stored.to_dict();
            geometry.insert(QStringLiteral("sgf"), row->sgf);
            item.extra.insert(QStringLiteral("_book_geometry"), geometry);
            item.dia_id = row->diagram_id;
        }
        if (!has_box(item.crop_box) || item.page < 1) continue;
        attach_pdf_hints_logged(host, item, words_by_page);
    }
    // Runs after the loop, so that it sees the slot numbers set by the box match.
    recognition_links::prepare_dependencies(host.links, items);
}

void _share_recognized_setup(QList<RecognitionItem> &items, const RecognitionItem &source, const QString &sgf,
                             const QString &mode) {
    const int page = source.page;
    const int index = source.index;
    const std::optional<qint64> dia_id = source.dia_id;
    const bool variant0 = !source.n_var || *source.n_var == 0;
    // Parsed before the loop, so an SGF without a usable setup throws while no item has been
    // changed.
    const QVariantMap setup = recognition::setup_from_sgf(sgf, page, index).to_map();
    const bool sequence = mode.trimmed().toLower() == u"sequence";
    bool after_source = false;
    for (RecognitionItem &item : items) {
        // The source may be an element of the list or a copy of one; a copy is found by page and
        // index, and only the first such item counts as the source.
        const bool is_source = &item == &source || (item.page == page && item.index == index && !after_source);
        if (is_source) {
            after_source = true;
            continue;
        }
        // An item with a named parent takes a setup from that parent only, even in sequence mode,
        // and wherever it stands in the list. This is why it is tested before the order check.
        if (item.extra.contains(PARENT)) {
            const QVariantList parent = item.extra.value(PARENT).toList();
            if (parent.size() == 2 && parent[0].toInt() == page && parent[1].toInt() == index)
                item.extra.insert(SESSION, setup);
            continue;
        }
        if (!after_source) continue;
        // In sequence mode each later item without a parent gets this setup and a later call
        // overwrites it, so with A, B and C recognised in turn C ends up with B's. Otherwise only
        // later items of the same diagram get it, and only from a variant-0 source.
        if (sequence || (dia_id && item.dia_id == dia_id && variant0)) item.extra.insert(SESSION, setup);
    }
}

// Chooses the starting stones for one item. A returned position is also stored under VARIANT0;
// nothing returned means that no known stones are used, with DECISION telling a choice
// ("recognize") from the lack of any position ("unavailable").
std::optional<StaticPosition> _resolve_recognition_static_position_for_item(RecognitionContextHost &host,
                                                                            RecognitionItem &item, const QString &mode,
                                                                            const QVariantMap &recognition_settings) {
    QString policy = mode.trimmed().toLower();
    if (policy.isEmpty()) policy = QStringLiteral("profile");
    // The profile leaves the choice to the item and the settings: a named parent comes first, then
    // the reuse option, else the image is read.
    if (policy == u"profile") {
        if (item.extra.contains(PARENT)) policy = QStringLiteral("linked");
        else if (recognition_settings.value(QStringLiteral("reuse_linked_static_position")).toBool())
            policy = QStringLiteral("variant0");
        else policy = QStringLiteral("recognize");
    }
    // Cleared before any return, so a position chosen by an earlier call does not outlive a
    // different decision.
    item.extra.remove(VARIANT0);
    if (policy == u"recognize") {
        item.extra.insert(DECISION, QStringLiteral("recognize"));
        return std::nullopt;
    }
    // A setup recognised in this run comes before anything stored in the book, which may still
    // hold the older position.
    if (item.extra.contains(SESSION)) {
        const QVariant shared = item.extra.value(SESSION);
        item.extra.insert(VARIANT0, shared);
        item.extra.insert(DECISION, QStringLiteral("variant0"));
        return static_position_from_map(shared.toMap());
    }
    // The parent must be recognised first. Falling through could take an old position from the
    // book, so the call stops with the parent's page and position in the message.
    if (item.extra.value(QStringLiteral("_requires_recognized_source")).toBool() ||
        item.extra.value(QStringLiteral("_explicit_source_missing")).toBool()) {
        const QVariantList parent = item.extra.value(PARENT).toList();
        throw core::ValueError(
            QStringLiteral("Сначала распознайте исходную диаграмму %1-%2. Её новая позиция ещё недоступна.")
                .arg(parent.value(0).toString(), parent.value(1).toString()));
    }
    // Reached only when nothing was shared, as with the first diagram of a sequence.
    if (policy == u"sequence") {
        item.extra.insert(DECISION, QStringLiteral("recognize"));
        return std::nullopt;
    }
    const int page = item.page;
    const int position = slot_position(item) > 0 ? slot_position(item) : 0;
    std::optional<StaticPosition> candidate;
    const bool explicit_setup = item.extra.contains(QStringLiteral("_explicit_static_position"));
    if (explicit_setup)
        candidate = static_position_from_map(item.extra.value(QStringLiteral("_explicit_static_position")).toMap());
    else candidate = _recognition_static_position_from_diagram_variant0(host, page, position);
    // Under the linked policy the task's position replaces variant 0, which is then the fallback;
    // under the others the task is asked only when variant 0 gives nothing. An explicit position
    // is not replaced by either.
    if (!explicit_setup && (!candidate || policy == u"linked"))
        if (auto linked = _recognition_static_position_from_linked_task(host, page, position)) candidate = linked;
    if (!candidate) {
        item.extra.insert(DECISION, QStringLiteral("unavailable"));
        return std::nullopt;
    }
    QString decision = QStringLiteral("variant0");
    if (policy == u"ask") {
        const QString key = QStringLiteral("%1:%2:%3").arg(policy).arg(page).arg(position);
        // The answer is remembered under a key such as "ask:12:3", so the same slot is not asked
        // about twice; if the decision has since become "unavailable", the question is put again.
        const QString earlier = item.extra.value(DECISION).toString();
        if (item.extra.value(DECISION_KEY).toString() == key && (earlier == u"variant0" || earlier == u"recognize")) {
            decision = earlier;
        } else {
            const QString text =
                QStringLiteral("%1\nPage %2, diagram %3\n\nVariant 0 already contains %4 black and %5 white static "
                               "stones.\n\nUse these stones and recognize only moves/marks?\nChoose No to recognize "
                               "static stones from the image.")
                    .arg(item.name.isEmpty() ? QStringLiteral("Diagram") : item.name)
                    .arg(page)
                    .arg(position)
                    .arg(candidate->black.size())
                    .arg(candidate->white.size());
            // Without a dialog callback the answer is no, and the stones are read from the image.
            const bool yes = host.ask_yes_no && host.ask_yes_no(QStringLiteral("Static stones from Variant 0"), text);
            item.extra.insert(DECISION_KEY, key);
            decision = yes ? QStringLiteral("variant0") : QStringLiteral("recognize");
        }
    }
    item.extra.insert(DECISION, decision);
    if (decision != u"variant0") return std::nullopt;
    item.extra.insert(VARIANT0, candidate->to_map());
    return candidate;
}

std::optional<StaticPosition> _recognition_static_position_from_diagram_variant0(RecognitionContextHost &host,
                                                                                 int page_number, int position) {
    // Pages and positions count from 1, so 0 means the item has no slot, and the database is not
    // opened.
    if (!host.book_id || page_number < 1 || position < 1) return std::nullopt;
    const qint64 book = *host.book_id;
    try {
        return on_book_tables(
            host, {QStringLiteral("book_pages"), QStringLiteral("book_diagrams"), QStringLiteral("page_diagram_links")},
            [&](Cursor &cursor, const SlotDbConfig &config) -> std::optional<StaticPosition> {
                const auto sgf = slot_sgf(cursor, config, book, page_number, position, false);
                if (!sgf || sgf->trimmed().isEmpty()) return std::nullopt;
                try {
                    return recognition::setup_from_sgf(*sgf, page_number, position);
                } catch (const core::KeyError &) {
                    // A converted diagram whose start has no stones is still a start position.
                    if (!sgf->contains(START_HINT)) return std::nullopt;
                    // An empty position differs from nullopt: it says that the board is known to
                    // start without stones.
                    StaticPosition empty;
                    empty.page = page_number;
                    empty.position = position;
                    return empty;
                }
            });
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("[RECOGNITION] Could not load Variant 0 for p%1 #%2: %3")
                           .arg(page_number)
                           .arg(position)
                           .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

std::optional<StaticPosition> _recognition_static_position_from_linked_task(RecognitionContextHost &host,
                                                                            int page_number, int position) {
    if (!host.book_id || page_number < 1 || position < 1) return std::nullopt;
    // Sources are tried in turn: an explicit link, the slot's own variation, the previous page,
    // and the task found by the task lookup. The first stands outside the try, so its errors reach
    // the caller.
    if (auto explicit_source = recognition_links::source_for(host.links, page_number, position)) return explicit_source;
    const qint64 book = *host.book_id;
    try {
        return on_book_tables(
            host, {QStringLiteral("book_pages"), QStringLiteral("book_diagrams"), QStringLiteral("page_diagram_links")},
            [&](Cursor &cursor, const SlotDbConfig &config) -> std::optional<StaticPosition> {
                // A slot with a variant above 0 shows a branch of its task's diagram, so the root
                // of that SGF holds the task's position.
                if (const auto sgf = slot_sgf(cursor, config, book, page_number, position, true))
                    if (auto setup = setup_of(*sgf, page_number, position)) return setup;
                // For page 12 the variant-0 link at the same position on page 11 is read; an odd
                // page is not paired with the one before. A blank or unusable SGF leads on to the
                // next source.
                if (host.previous_page_task && page_number % 2 == 0 && page_number > 1) {
                    const Tables t(config);
                    const auto row = cursor
                                         .execute(
                                             "SELECT bd.sgf FROM " + t.links + " pdl JOIN " + t.pages +
                                                 " bp ON bp.page_id = pdl.page_id JOIN " + t.diagrams +
                                                 " bd ON bd.diagram_id = pdl.diagram_id WHERE bp.book_id = " + t.p +
                                                 " AND bp.page_number = " + t.p + " AND pdl.position_on_page = " + t.p +
                                                 " AND COALESCE(pdl.n_var, 0) = 0 ORDER BY pdl.link_id",
                                             {book, page_number - 1, position})
                                         .fetchone();
                    if (row)
                        if (auto setup = setup_of((*row)[0].toString(), page_number - 1, position)) return setup;
                }
                // Tested only here, so that the sources above also work in a database without this
                // table.
                if (!_viewer_table_exists(cursor, QStringLiteral("page_translations"), config)) return std::nullopt;
                const auto task = _dgr_task_target_for_answer(cursor, config, book, page_number, position);
                if (!task) return std::nullopt;
                const auto link = _dgr_existing_link(cursor, config, book, task->page, task->position);
                if (!link || !link->diagram_id) return std::nullopt;
                const Tables t(config);
                const auto row = cursor
                                     .execute("SELECT sgf FROM " + t.diagrams + " WHERE diagram_id = " + t.p +
                                                  " AND book_id = " + t.p,
                                              {*link->diagram_id, book})
                                     .fetchone();
                if (!row) return std::nullopt;
                // The task's page and position are passed on, not those of the answer that asked.
                return setup_of((*row)[0].toString(), task->page, task->position);
            });
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("[BATCH_RECOGNITION] Could not load linked task static position for p%1 #%2: %3")
                           .arg(page_number)
                           .arg(position)
                           .arg(QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Gives the text that belongs to one diagram, cut from the page's stored text in the book's text
// language. With no book, slot, table or row it is empty, as after a database error.
QString _recognition_diagram_text(RecognitionContextHost &host, int page_number, int position) {
    if (!host.book_id || page_number < 1 || position < 1) return {};
    const qint64 book = *host.book_id;
    try {
        return on_books_connection(host.open_connection, [&](BooksConnection &books) -> QString {
            Cursor cursor = books.connection->cursor();
            for (const QString &t : {QStringLiteral("book_pages"), QStringLiteral("page_translations")})
                if (!_viewer_table_exists(cursor, t, books.config)) return {};
            const QString column = page_text_column(
                books.connection, books.connection->is_postgresql() ? _viewer_pg_schema(books.config) : QString());
            const QString language = _book_page_text_language(cursor, books.config, book);
            const QString pages = _dgr_table_name(books.config, QStringLiteral("book_pages"));
            const QString texts = _dgr_table_name(books.config, QStringLiteral("page_translations"));
            const QString p = _dgr_placeholder(books.config);
            // The stored language is trimmed and lowercased in the query, so " RU" matches "ru";
            // if several rows fit, the one with the lowest id is used.
            const auto row = cursor
                                 .execute("SELECT pt." + column + " FROM " + texts + " pt JOIN " + pages +
                                              " bp ON bp.page_id = pt.page_id WHERE bp.book_id = " + p +
                                              " AND bp.page_number = " + p + " AND LOWER(TRIM(pt.language)) = " + p +
                                              " ORDER BY pt.page_translation_id",
                                          {book, page_number, language})
                                 .fetchone();
            if (!row) return {};
            return _diagram_text_for_position((*row)[0].toString(), position).trimmed();
        });
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("[BATCH_RECOGNITION] Could not load text for p%1 #%2: %3")
                           .arg(page_number)
                           .arg(position)
                           .arg(QString::fromUtf8(e.what())));
        return {};
    }
}

} // namespace eklo::book
