#include "eklo_reader/problems/catalog.h"

#include "eklo_core/logging.h"
#include "eklo_reader/data/database_manager.h"

#include <QRegularExpression>

#include <mutex>
#include <set>

namespace eklo::reader {

namespace {

std::optional<int> whole(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    if (ok) return n;
    const double d = value.toDouble(&ok);
    if (ok && d == static_cast<int>(d)) return static_cast<int>(d);
    return std::nullopt;
}

int view_of(const QVariant &n_var) { return whole(n_var).value_or(0); }

std::optional<QRectF> rect_of(const QVariantMap &link) {
    double c[4];
    const char *keys[] = {"x0", "y0", "x1", "y1"};
    for (int i = 0; i < 4; ++i) {
        const QVariant v = link.value(keys[i]);
        bool ok = false;
        c[i] = v.toDouble(&ok);
        if (!v.isValid() || v.isNull() || !ok) return std::nullopt;
    }
    return QRectF(QPointF(c[0], c[1]), QPointF(c[2], c[3]));
}

} // namespace

QList<int> Problem::answer_pages() const {
    std::set<int> pages;
    for (const ProblemAnswer &a : answers) pages.insert(a.page);
    return QList<int>(pages.begin(), pages.end());
}

QString Problem::label() const { return QStringLiteral("p. %1 #%2").arg(page).arg(position); }

bool sgf_has_move(const QString &sgf) {
    static const QRegularExpression move(QStringLiteral("[;\\]]\\s*[BW]\\[[a-s]{2}\\]"));
    return move.match(sgf).hasMatch();
}

const Problem *BookProblems::problem(const QVariant &diagram_id) const {
    const auto id = whole(diagram_id);
    if (!id) return nullptr;
    const auto it = by_diagram.constFind(*id);
    return it == by_diagram.constEnd() ? nullptr : &problems[it.value()];
}

bool BookProblems::is_problem_link(const QVariant &diagram_id, const QVariant &n_var) const {
    return view_of(n_var) == 0 && problem(diagram_id);
}

bool BookProblems::is_answer_link(const QVariant &diagram_id, const QVariant &n_var) const {
    return view_of(n_var) >= 1 && problem(diagram_id);
}

int BookProblems::index_of(const Problem &p) const {
    const auto it = by_diagram.constFind(p.diagram_id);
    return it == by_diagram.constEnd() ? -1 : it.value();
}

BookProblems BookProblems::build(int book_id, const QList<QVariantMap> &links) {
    BookProblems out;
    out.book_id = book_id;
    QMap<int, QList<const QVariantMap *>> by_id;
    for (const QVariantMap &link : links) {
        if (const auto id = whole(link.value("diagram_id"))) by_id[*id].append(&link);
    }
    std::set<int> met;
    QMap<int, int> unplaced_on_page;
    for (const QVariantMap &link : links) {
        const auto id = whole(link.value("diagram_id"));
        if (!id || view_of(link.value("n_var")) != 0 || met.count(*id)) continue;
        met.insert(*id);
        QList<ProblemAnswer> answers;
        for (const QVariantMap *other : by_id.value(*id)) {
            const int view = view_of(other->value("n_var"));
            if (view >= 1) answers.append({whole(other->value("page")).value_or(0), view, rect_of(*other)});
        }
        if (answers.isEmpty() || !sgf_has_move(link.value("sgf").toString())) continue;
        Problem p;
        p.diagram_id = *id;
        p.number = out.size() + 1;
        p.page = whole(link.value("page")).value_or(0);
        p.position = std::max(0, whole(link.value("position")).value_or(0));
        if (p.position == 0) p.unplaced_rank = ++unplaced_on_page[p.page];
        p.rect = rect_of(link);
        p.answers = answers;
        out.by_diagram.insert(p.diagram_id, out.size());
        out.problems.append(p);
    }
    return out;
}

namespace {

std::mutex cache_mutex;
std::map<std::pair<QString, int>, std::shared_ptr<const BookProblems>> &cache() {
    static std::map<std::pair<QString, int>, std::shared_ptr<const BookProblems>> c;
    return c;
}

} // namespace

void clear_book_problems_cache() {
    std::lock_guard lock(cache_mutex);
    cache().clear();
}

std::shared_ptr<const BookProblems> book_problems(BookSource *source, std::optional<int> book_id) {
    if (!source || !book_id) {
        auto empty = std::make_shared<BookProblems>();
        empty->book_id = book_id.value_or(0);
        return empty;
    }
    auto *db = dynamic_cast<DatabaseManager *>(source);
    QString shelf;
    if (db && db->db_path) shelf = QStringLiteral("file:") + *db->db_path;
    else if (db && db->db_config) {
        const QVariantMap c = *db->db_config;
        shelf = QStringLiteral("pg:%1:%2:%3:%4")
                    .arg(c.value("host").toString(), c.value("port").toString(),
                         c.value("database", c.value("dbname")).toString(), c.value("schema").toString());
    } else shelf = QStringLiteral("source:%1").arg(reinterpret_cast<quintptr>(source));
    const std::pair<QString, int> key{shelf, *book_id};
    {
        std::lock_guard lock(cache_mutex);
        if (const auto it = cache().find(key); it != cache().end()) return it->second;
    }
    auto built = std::make_shared<BookProblems>();
    built->book_id = *book_id;
    if (db) {
        try {
            *built = BookProblems::build(*book_id, db->get_book_diagram_links(*book_id));
        } catch (const std::exception &e) {
            static const auto log = core::get_logger("eklo.reader.problems");
            log.error(QStringLiteral("Could not read the problems of book %1: %2")
                          .arg(*book_id)
                          .arg(QString::fromUtf8(e.what())));
        }
    }
    std::lock_guard lock(cache_mutex);
    return cache().emplace(key, built).first->second;
}

} // namespace eklo::reader
