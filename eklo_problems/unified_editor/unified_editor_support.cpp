/*
 * Supplies the problem editor with choice lists, display labels, paging arithmetic, and the
 * reading of saved settings and typed filters. The label tables work in both directions: the texts
 * offered to the user are the ones build_filters and stored_normalization turn back into stored
 * codes, so both sides must change together. Source labels are shortened through
 * _short_source_path, and type and goal lists share one builder. Apart from constant tables
 * nothing is kept here between calls; the sort state belongs to its SortState object.
 */
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include "eklo_problems/ingest/difficulty.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::problems {

namespace {

// Duplicates are compared with case but sorted without it, so "Ko" and "ko" both stay and end up
// side by side.
QStringList sorted_unique(QStringList labels) {
    QStringList out;
    for (const QString &l : labels) {
        if (!l.isEmpty() && !out.contains(l)) out << l;
    }
    std::sort(out.begin(), out.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

QString text(const QVariantMap &m, const char *key) { return m.value(QLatin1String(key)).toString(); }

} // namespace

// Pairs of stored code and label. build_filters finds the code by exact label, so a reworded label
// must reach the form from this table.
const QList<std::pair<QString, QString>> &REGION_LABELS() {
    static const QList<std::pair<QString, QString>> labels = {{"corner", "Corner"},
                                                              {"side", "Side"},
                                                              {"center", "Center / arbitrary fragment"},
                                                              {"full_board", "Full board"}};
    return labels;
}

// An unknown code is returned unchanged, so it stays visible instead of turning blank.
QString region_label(const QString &code) {
    for (const auto &[c, label] : REGION_LABELS()) {
        if (c == code) return label;
    }
    return code;
}

// Key, heading and default width. The keys also select saved widths in _column_widths and the
// descending-first columns in SortState::click, so renaming one loses both.
const QList<ProblemColumn> &PROBLEM_COLUMNS() {
    static const QList<ProblemColumn> columns = {
        {"id", "ID", 70},
        {"region", "Region", 150},
        {"board", "Board", 70},
        {"turn", "To play", 50},
        {"type", "Problem type", 120},
        {"goal", "Goal", 135},
        {"group", "Difficulty group", 110},
        {"rating", "Rating", 70},
        {"rank", "Rank", 55},
        {"uncertain", "Rating uncertain", 105},
        {"question", "Question", 230},
        {"stones", "Stones", 65},
        {"solutions", "Solution variants", 105},
        {"source", "Sources", 440},
        {"normalized", "Normalization", 190},
        {"status", "Status", 90},
    };
    return columns;
}

const QStringList &TRANSFORM_NAMES() {
    static const QStringList names = {"identity",
                                      "rotate_90",
                                      "rotate_180",
                                      "rotate_270",
                                      "reflect_horizontal",
                                      "reflect_vertical",
                                      "reflect_main_diagonal",
                                      "reflect_anti_diagonal"};
    return names;
}

// Gives 17 entries: "All", the eight transforms, and the same eight with the "color+" prefix.
QStringList normalization_choices() {
    QStringList out{QStringLiteral("All")};
    out << TRANSFORM_NAMES();
    for (const QString &n : TRANSFORM_NAMES()) out << QStringLiteral("color+") + n;
    return out;
}

// "All" and blank text give a null string, meaning no filter. The prefix is taken off before the
// older-style name is compared and put back afterwards: "color+reflect_diagonal" becomes
// "color+reflect_main_diagonal". Other names pass through unchecked.
QString stored_normalization(const QString &value) {
    QString t = value.trimmed();
    if (t.isEmpty() || t == QLatin1String("All")) return {};
    const bool color = t.startsWith(QLatin1String("color+"));
    QString name = color ? t.mid(6) : t;
    if (name == QLatin1String("reflect_diagonal")) name = QStringLiteral("reflect_main_diagonal");
    return (color ? QStringLiteral("color+") : QString()) + name;
}

// Gives 40 entries: the undefined one, 30k down to 1k, then 1d up to 9d.
QStringList _rank_choices() {
    QStringList out{QStringLiteral("0 — Undefined")};
    for (int k = 30; k >= 1; --k) out << QStringLiteral("%1k").arg(k);
    for (int d = 1; d <= 9; ++d) out << QStringLiteral("%1d").arg(d);
    return out;
}

// Zero means no rating, and its text must equal the first entry of _rank_choices for the two to
// match.
QString _rating_choice(int rating) { return rating == 0 ? QStringLiteral("0 — Undefined") : rating_to_rank(rating); }

namespace {
// Builds the labels in order and the map from label back to code. Since the label is the map's key
// it has to be unique, and "Unspecified" is entered first with an empty code.
ClassifierOptions options(const QList<QVariantMap> &rows, bool with_parents) {
    ClassifierOptions out;
    out.labels << QStringLiteral("Unspecified");
    out.codes.insert(QStringLiteral("Unspecified"), QString());
    // The names are collected in a pass of their own, so a child row may come before its parent.
    QMap<QString, QString> names;
    for (const QVariantMap &r : rows) {
        const QString name = text(r, "name").isEmpty() ? text(r, "code") : text(r, "name");
        names.insert(text(r, "code"), name);
    }
    for (const QVariantMap &r : rows) {
        const QString code = text(r, "code");
        QString label = names.value(code);
        const QString parent = text(r, "parent_code");
        // One level of parent is shown, and a parent that is not among the rows is left out.
        if (with_parents && !parent.isEmpty() && names.contains(parent))
            label = names.value(parent) + QStringLiteral(" › ") + label;
        // A second entry with the same label gets its code appended; without that it would replace
        // the first one's code in the map.
        if (out.codes.contains(label)) label += QStringLiteral(" [%1]").arg(code);
        out.labels << label;
        out.codes.insert(label, code);
    }
    return out;
}
} // namespace

ClassifierOptions _problem_type_options(const QList<QVariantMap> &type_rows) { return options(type_rows, true); }
ClassifierOptions _problem_goal_options(const QList<QVariantMap> &goal_rows) { return options(goal_rows, false); }

QStringList _automatic_question_tags(const QString &question) {
    // The word boundaries accept "Ko fight" but not "kosumi". With Unicode properties, accented
    // letters count as part of a word, so "koé" does not match either.
    static const QRegularExpression ko(QStringLiteral("\\bko\\b"), QRegularExpression::CaseInsensitiveOption |
                                                                       QRegularExpression::UseUnicodePropertiesOption);
    return ko.match(question).hasMatch() ? QStringList{QStringLiteral("ko")} : QStringList{};
}

// The code must come out the same whenever the same folder is given, so the path is brought to one
// form before hashing. Any change to these steps gives existing folders a new code.
QString _archive_source_code(const QString &format_name, const QString &folder,
                             std::optional<bool> case_insensitive_files) {
#ifdef Q_OS_WIN
    const bool fold = case_insensitive_files.value_or(true);
#else
    const bool fold = case_insensitive_files.value_or(false);
#endif
    QString path = QDir(folder).absolutePath().replace(u'\\', u'/');
    // With folding on, "Sets/Life" and "sets/life" get one code; the platform decides unless the
    // caller does.
    if (fold) path = path.toCaseFolded();
    while (path.endsWith(u'/') && path.size() > 1) path.chop(1);
    // The first 12 hex digits, 48 bits of the hash, keep the code short.
    const QString digits = QString::fromLatin1(
        QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    return format_name.trimmed().toLower() + QStringLiteral("_archive_") + digits;
}

// Keeps the last part and up to parent_levels folders before it: "D:/go/sets/1.sgf" with one level
// gives "sets\1.sgf". Drive letters and empty parts are dropped, and a negative level still leaves
// the last part.
QString _short_source_path(const QString &value, int parent_levels) {
    const QString t = value.trimmed();
    static const QRegularExpression url(QStringLiteral("^[A-Za-z]+://"));
    // Addresses are returned whole before the split, which would otherwise cut them at their
    // slashes.
    if (url.match(t).hasMatch()) return t;
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    QStringList parts;
    for (const QString &p : QString(t).replace(u'/', u'\\').split(u'\\')) {
        if (!p.isEmpty() && !drive.match(p).hasMatch()) parts << p;
    }
    if (parts.isEmpty()) return t;
    const int keep = std::max(1, parent_levels + 1);
    return parts.mid(std::max<qsizetype>(0, parts.size() - keep)).join(u'\\');
}

QString _source_filter_label(const QVariantMap &source, int levels) {
    QString label = text(source, "name");
    if (label.isEmpty()) label = text(source, "code");
    if (label.isEmpty()) label = QStringLiteral("Source");
    const QVariantMap metadata = source.value(QStringLiteral("metadata")).toMap();
    if (text(source, "source_kind") == QLatin1String("archive") && !text(metadata, "folder").isEmpty()) {
        // The folder itself is the last path part, so one level less is passed: with levels 2,
        // "D:/go/sets/life" shows as "sets\life".
        label += QStringLiteral(" — ") + _short_source_path(text(metadata, "folder"), std::max(0, levels - 1));
    }
    // The code tells apart sources that share a name.
    if (!text(source, "code").isEmpty()) label += QStringLiteral(" [%1]").arg(text(source, "code"));
    return label;
}

// Locations take precedence; origins are used when the locations yield no label, and the fallback
// when neither does.
QString _source_display(const QList<QVariantMap> &origins, const QString &fallback, int folder_levels,
                        const QList<QVariantMap> &locations) {
    const int levels = std::max(1, folder_levels);
    if (!locations.isEmpty()) {
        QStringList labels;
        for (const QVariantMap &l : locations) {
            const QString title = text(l, "title"), parent = text(l, "parent_title");
            // A parent with the same title as its child is not repeated.
            QString label = !parent.isEmpty() && parent != title ? parent + QStringLiteral(" › ") + title : title;
            // A folder location shows its path in place of the parent title. Here levels counts
            // the folders above the last part, so "a/b/c" with one level gives "b\c".
            if (text(l, "kind") == QLatin1String("folder") && !text(l, "relative_path").isEmpty()) {
                label = title + QStringLiteral(" › ") + _short_source_path(text(l, "relative_path"), levels);
            }
            labels << label;
        }
        const QStringList out = sorted_unique(labels);
        if (!out.isEmpty()) return out.join(QStringLiteral("; "));
    }
    QStringList labels;
    for (const QVariantMap &o : origins) {
        const QString code = text(o, "code"), kind = text(o, "kind");
        const QString name = text(o, "name").isEmpty() ? code : text(o, "name");
        const QString external = text(o, "external_id");
        if (kind == QLatin1String("book") || code.startsWith(QLatin1String("book:"))) {
            labels << (text(o, "book_title").isEmpty() ? name : text(o, "book_title"));
        } else if (kind == QLatin1String("archive")) {
            // The first non-empty of external id, relative path and file name names the item.
            QString item = external;
            if (item.isEmpty()) item = text(o, "relative_path");
            if (item.isEmpty()) item = text(o, "filename");
            QString parent = text(o, "parent_external_id");
            while (parent.endsWith(u'/') || parent.endsWith(u'\\')) parent.chop(1);
            // A parent "sets/life/" loses its trailing slash and joins with "12.sgf"; with one
            // level the label is "life\12.sgf".
            labels << _short_source_path(parent.isEmpty() ? item : parent + u'\\' + item, levels);
        } else if (code == QLatin1String("goproblems")) {
            labels << QStringLiteral("GoProblems #") + external;
        } else if (code == QLatin1String("101weiqi")) {
            labels << QStringLiteral("101weiqi #") + external;
        } else {
            labels << (external.isEmpty() ? name : name + QStringLiteral(" #") + external);
        }
    }
    const QStringList out = sorted_unique(labels);
    return out.isEmpty() ? fallback : out.join(QStringLiteral("; "));
}

// Division rounded up, with at least one page even for no rows: 101 rows at 50 a page give (101 +
// 49) / 50 = 3.
int _page_count(int total, int page_size) {
    const int size = std::max(1, page_size);
    return std::max(1, (std::max(0, total) + size - 1) / size);
}

// Returns the page actually used along with its row offset: page 9 of 101 rows at 50 a page
// becomes page 3, offset 100.
std::pair<int, int> _page_offset(int page, int total, int page_size) {
    const int p = std::clamp(page, 1, _page_count(total, page_size));
    return {p, (p - 1) * std::max(1, page_size)};
}

QMap<QString, int> _column_widths(const QVariant &saved, const QList<ProblemColumn> &defaults) {
    // Anything but a map counts as nothing saved, so all columns get their defaults.
    const QVariantMap map = saved.typeId() == QMetaType::QVariantMap ? saved.toMap() : QVariantMap();
    QMap<QString, int> out;
    for (const ProblemColumn &c : defaults) {
        int width = c.width;
        if (map.contains(c.key)) {
            bool ok = false;
            const double v = map.value(c.key).toDouble(&ok);
            // A bool would convert to 0 or 1 and be clamped to 35, so it is refused like
            // unreadable text and the default width is used. A saved 12 becomes 35.
            const bool number = ok && map.value(c.key).typeId() != QMetaType::Bool;
            width = number ? std::clamp(static_cast<int>(v), 35, 2000) : c.width;
        }
        out.insert(c.key, width);
    }
    return out;
}

int source_path_depth(const QVariant &saved) {
    bool ok = false;
    const int v = saved.toInt(&ok);
    // A missing or unreadable value gives 2.
    return ok ? std::clamp(v, 1, 10) : 2;
}

bool _setting_bool(const QVariantMap &settings, const QString &key, bool fallback) {
    if (!settings.contains(key)) return fallback;
    const QVariant v = settings.value(key);
    // Text is compared here because QVariant's own conversion would take "off" or "no" as true.
    // Text outside the list counts as false; the fallback is for a missing key.
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == QLatin1String("1") || t == QLatin1String("on") || t == QLatin1String("yes") ||
               t == QLatin1String("true");
    }
    return v.toBool();
}

std::optional<QString> _default_record_action(int selected_rows) {
    if (selected_rows == 1) return QStringLiteral("edit_sgf");
    if (selected_rows > 1) return QStringLiteral("bulk_edit");
    return std::nullopt;
}

// A click on the current column reverses it; a new column starts in its own default direction,
// whatever the last one had.
void SortState::click(const QString &key) {
    if (key == column) {
        descending = !descending;
        return;
    }
    column = key;
    static const QSet<QString> descending_first = {"id", "rank", "rating", "stones", "solutions"};
    descending = descending_first.contains(key);
}

QString SortState::heading(const ProblemColumn &c) const {
    if (c.key != column) return c.heading;
    return c.heading + (descending ? QStringLiteral(" ▼") : QStringLiteral(" ▲"));
}

// Returns either the filters or the message for the first check that fails; the numeric fields are
// checked before the board.
std::variant<ProblemFilters, QString> build_filters(const FilterInputs &in) {
    struct Bound {
        const QString *field;
        QString label;
        // A positive value is the upper limit; -1 means there is none and just negative numbers
        // are refused.
        int max;
        std::optional<int> value;
    };
    Bound bounds[] = {{&in.rating_min, "Minimum rating", 3900, {}},
                      {&in.rating_max, "Maximum rating", 3900, {}},
                      {&in.stone_min, "Minimum stones", -1, {}},
                      {&in.stone_max, "Maximum stones", -1, {}}};
    static const QRegularExpression integer(QStringLiteral("^[-+]?\\d+$"));
    for (Bound &b : bounds) {
        const QString t = b.field->trimmed();
        // A blank field leaves the value unset, which means no bound on that side.
        if (t.isEmpty()) continue;
        // Ten characters, sign included, always fit a qint64, so the conversion below cannot
        // overflow.
        if (!integer.match(t).hasMatch() || t.size() > 10) return b.label + QStringLiteral(" must be an integer.");
        const qint64 v = t.toLongLong();
        if (b.max > 0 && (v < 0 || v > b.max)) return b.label + QStringLiteral(" must be 0–3900.");
        if (b.max < 0 && v < 0) return b.label + QStringLiteral(" must be at least 0.");
        // Ten digits can still exceed an int: 9999999999 is cut to 2147483647.
        b.value = static_cast<int>(std::min<qint64>(v, 2147483647));
    }
    // The indices follow the order of the table above: rating bounds at 0 and 1, stone bounds at 2
    // and 3.
    if (bounds[0].value && bounds[1].value && *bounds[0].value > *bounds[1].value)
        return QStringLiteral("Minimum rating cannot exceed maximum rating.");
    if (bounds[2].value && bounds[3].value && *bounds[2].value > *bounds[3].value)
        return QStringLiteral("Minimum stones cannot exceed maximum stones.");
    ProblemFilters f;
    const QString board = in.board.trimmed().toLower().replace(QStringLiteral("×"), QStringLiteral("x"));
    if (!board.isEmpty()) {
        static const QRegularExpression size(QStringLiteral("^(\\d{1,2})(?:\\s*x\\s*(\\d{1,2}))?$"));
        const auto m = size.match(board);
        if (!m.hasMatch()) return QStringLiteral("Board must be a size such as 19 or 19x19.");
        // One number means a square board: "19" gives 19 by 19, while "9x13" gives width 9 and
        // height 13.
        const int w = m.captured(1).toInt(), h = m.captured(2).isEmpty() ? w : m.captured(2).toInt();
        if (w < 2 || w > 52 || h < 2 || h > 52) return QStringLiteral("Board dimensions must be between 2 and 52.");
        f.board_width = w;
        f.board_height = h;
    }
    // A label outside the table, such as an "All" entry, leaves the region filter unset.
    for (const auto &[code, label] : REGION_LABELS()) {
        if (label == in.region_label) f.region = code;
    }
    if (in.to_play == QLatin1String("B") || in.to_play == QLatin1String("W")) f.to_play = in.to_play;
    f.source_id = in.source_id;
    f.collection_id = in.collection_id;
    f.library_book_id = in.library_book_id;
    f.problem_type = in.type_code;
    f.problem_goal = in.goal_code;
    if (in.difficulty != QLatin1String("All")) f.difficulty_group = in.difficulty;
    f.rating_min = bounds[0].value;
    f.rating_max = bounds[1].value;
    // Three states: "Yes" and "No" set the flag, and any other text leaves it unset so that both
    // kinds match. The answer filter below works the same way.
    if (in.uncertain == QLatin1String("Yes")) f.rating_uncertain = true;
    if (in.uncertain == QLatin1String("No")) f.rating_uncertain = false;
    if (in.status != QLatin1String("All")) f.quality_status = in.status;
    f.stone_min = bounds[2].value;
    f.stone_max = bounds[3].value;
    if (in.answer == QLatin1String("With answers")) f.has_solution = true;
    if (in.answer == QLatin1String("Without answers")) f.has_solution = false;
    f.normalization = stored_normalization(in.normalization);
    f.search_text = in.search.trimmed();
    return f;
}

} // namespace eklo::problems
