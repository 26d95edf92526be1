/*
 * Derives diagram relations from saved page text: which frames answer a task and which belong to a
 * base diagram. infer_records feeds the pages in ascending order, line by line, to a single
 * Reader, which sorts each frame by the label at its token and by the heading or base still
 * running from earlier lines. Frames gather in groups keyed by their root's link id, and only
 * after the last page are the groups turned into records. The running state passes over page ends,
 * so a different reading order would give different groups.
 */
#include "eklo_book/editor/profiles/diagram_connection_inference.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QHash>
#include <QRegularExpression>

#include <map>
#include <utility>

namespace eklo::book::editor::diagram_connection_inference {

namespace {

namespace rs = diagram_relation_store;

QRegularExpression rx(const char *pattern) {
    return QRegularExpression(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption |
                                                              QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression &task_caption() {
    static const QRegularExpression re = rx("^(?:Задачи|Задача|Task|Problem)\\s*[.:]?\\s*(\\d+)\\b");
    return re;
}

// Captures the task number from headings such as "Ответ на задачу 3", "Решение 3" or "Solution to
// problem 3".
const QRegularExpression &answer_heading() {
    static const QRegularExpression re = rx(
        "^(?:[ОO]тветы?\\s+(?:на\\s+)?задач[уыи]|Решение(?:\\s+задачи)?|(?:Answer|Solution)(?:\\s+to\\s+(?:task|"
        "problem))?)\\s*[.:]?\\s*(\\d+)\\b");
    return re;
}

// Group 2 is an optional letter, as in "Диа. 1а". The lookahead refuses "Диа. 1-2", where the
// number runs on.
const QRegularExpression &numbered_caption() {
    static const QRegularExpression re = rx(
        "^(?:Диаграмма|Диа|Діаграма|Діа|Diagram|Dia)\\.?\\s*(\\d+)([A-Za-zА-Яа-яЁёІіЇїЄєҐґ])?(?=[\\s.:)]|$)");
    return re;
}

const QRegularExpression &base_caption() {
    static const QRegularExpression re = rx(
        "^(?:Базовая диаграмма|Исходная позиция|Модель|Позиция|Model|Position)(?![\\p{L}\\p{N}_])");
    return re;
}

const QRegularExpression &variation_caption() {
    static const QRegularExpression re = rx("^(?:Вариант|Варіант|Variation)\\s*\\d+");
    return re;
}

const QRegularExpression &game_record_caption() {
    static const QRegularExpression re = rx("^Запись партии(?![\\p{L}\\p{N}_])");
    return re;
}

const QRegularExpression &frame_token() {
    static const QRegularExpression re = rx("@DIAGRAM(\\d+):([^@\\n]*)@");
    return re;
}

const QRegularExpression &heading_mark() {
    static const QRegularExpression re = rx("^(?:#{1,6}|\\[(?:H[0-6]|D[0-3])\\])\\s*");
    return re;
}

// Only the two top heading levels count; deeper headings leave a running answer or base in force.
const QRegularExpression &section_heading() {
    static const QRegularExpression re = rx("^(?:#{1,2} |\\[H[12]\\])");
    return re;
}

const QRegularExpression &opening_marks() {
    static const QRegularExpression re = rx("^[*_\\s]*$");
    return re;
}

const QRegularExpression &label_lead() {
    static const QRegularExpression re = rx("^[.:\\s]+");
    return re;
}

using Place = std::pair<int, int>; // page, position

// The root is always the first member, the others follow in the order they were read. The mode, 0
// for a base with its diagrams or 2 for a task with its answers, indexes rs::MODES(). The pointers
// refer to the caller's rows, which must outlive the group.
struct Group {
    const FrameRow *root = nullptr;
    int mode = 0;
    std::optional<int> task;
    QList<const FrameRow *> members;
};

class Reader {
public:
    QList<RelationRecord> records() const {
        QList<RelationRecord> out;
        for (qint64 root : order_) {
            const Group &g = groups_.value(root);
            // A root that nothing joined makes no relation and is left out.
            if (g.members.size() < 2) continue;
            for (qsizetype i = 0; i < g.members.size(); ++i) {
                const FrameRow &f = *g.members[i];
                RelationRecord r;
                r.link_id = f.link_id;
                r.page = f.page;
                r.position = f.position;
                r.stored_position = f.position;
                r.box = f.box;
                // The printed task number if there is one, else the root's link id, so base groups
                // also carry a value.
                r.task = g.task ? qint64(*g.task) : g.root->link_id;
                r.n_var = std::optional<int>(int(i));
                if (g.mode == 2) r.role = QString::fromLatin1(i == 0 ? "task" : "answer");
                else r.role = QString::fromLatin1(i == 0 ? "base" : "diagram");
                r.task_link_id = g.root->link_id;
                r.mode = rs::MODES()[g.mode];
                r.scope_key = QStringLiteral("text:%1").arg(g.root->link_id);
                r.structure_source = QStringLiteral("saved_text");
                out << r;
            }
        }
        return out;
    }

    // Groups and known task frames survive this, so an answer in a later chapter can still reach
    // its task.
    void clear_running() {
        active_answer_.reset();
        active_base_ = nullptr;
    }

    void read_line(const QString &line, const QList<const FrameRow *> &frames, bool examples) {
        QString visible = pdf_text_structure::plain(line);
        visible.remove(heading_mark());
        // Tested before the section heading: an answer heading written as a top-level heading
        // would otherwise clear the number it has just set.
        if (const auto m = answer_heading().match(visible); m.hasMatch()) {
            active_answer_ = m.captured(1).toInt();
            active_base_ = nullptr;
        } else if (section_heading().match(line.trimmed()).hasMatch()) {
            clear_running();
        }
        const qsizetype content_start = book_text_styles::paragraph_style(line).prefix_length;
        auto tokens = frame_token().globalMatch(line);
        while (tokens.hasNext()) {
            const QRegularExpressionMatch token = tokens.next();
            if (token.capturedStart() < content_start) continue;
            // Only a token that opens the line's content counts. A mention such as "см.
            // @DIAGRAM3:@" is passed over, and so is a second token on the line.
            if (!opening_marks().match(line.mid(content_start, token.capturedStart() - content_start)).hasMatch())
                continue;
            const int number = token.captured(1).toInt();
            const FrameRow *frame = nullptr;
            int found = 0;
            for (const FrameRow *f : frames)
                if (f->position == number) {
                    frame = f;
                    ++found;
                }
            // A number matching no frame of the page, or several, is ambiguous and is skipped.
            if (found != 1) continue;
            QString label = pdf_text_structure::plain(token.captured(2));
            // An empty token has its caption behind it, as in "@DIAGRAM3:@Диа. 5".
            if (label.isEmpty()) label = pdf_text_structure::plain(line.mid(token.capturedEnd()));
            label.remove(label_lead());
            read_frame(*frame, label, examples);
        }
    }

private:
    // The tests run in order of rank: a task caption always starts its own group, a running answer
    // takes any other frame, and only then do base and numbered captions count.
    void read_frame(const FrameRow &frame, const QString &label, bool examples) {
        if (const auto m = task_caption().match(label); m.hasMatch()) {
            const int number = m.captured(1).toInt();
            task_frames_[number] << &frame;
            task_captions_ << std::pair(number, &frame);
            clear_running();
            Group &g = open(frame, 2);
            // The number is set only while the root is alone, so meeting the same frame again does
            // not overwrite the number of a group with answers.
            if (g.members.size() == 1) g.task = number;
            return;
        }
        if (active_answer_) {
            const int n = *active_answer_;
            const Place here{frame.page, frame.position};
            const FrameRow *candidate = nullptr;
            // The last match wins: when "Задача 3" occurs in two chapters, the answer goes to the
            // one read most recently before this frame.
            for (const FrameRow *t : task_frames_.value(n))
                if (Place{t->page, t->position} < here) candidate = t;
            if (!candidate && task_captions_.size() >= 2) candidate = misread_task(n);
            if (!candidate) return;
            Group &g = open(*candidate, 2);
            // Usually the number is already n; after misread_task it replaces the misprinted one.
            g.task = n;
            join(g, frame);
            return;
        }
        const auto numbered = numbered_caption().match(label);
        // "Диа. 1" opens a new base and "Диа. 2" joins it. "Диа. 1а" has a letter, so it joins a
        // running base instead of opening one.
        const bool first_numbered = numbered.hasMatch() && numbered.captured(1).toInt() == 1 &&
                                    numbered.captured(2).isEmpty();
        if (base_caption().match(label).hasMatch() || (examples && game_record_caption().match(label).hasMatch()) ||
            first_numbered) {
            active_base_ = &frame;
            open(frame, 0);
            return;
        }
        if ((numbered.hasMatch() || (examples && variation_caption().match(label).hasMatch())) && active_base_)
            join(open(*active_base_, 0), frame);
    }

    // The last two task captions stand on one page as N+1 after a caption misprinted: when the
    // first frame's diagram was imported as task N, it is taken as that task.
    const FrameRow *misread_task(int n) {
        // The caller must have made sure of at least two task captions. For answer 4, the last
        // caption must read 5 and the frame before it have a name ending like "-4_" plus 8 to 64
        // hex digits.
        const FrameRow *first = task_captions_[task_captions_.size() - 2].second;
        const auto &[second_number, second] = task_captions_.last();
        if (first->page != second->page || second_number != n + 1) return nullptr;
        static const QRegularExpression imported = rx("-(\\d+)_[0-9a-f]{8,64}$");
        const auto m = imported.match(first->dia_name);
        if (!m.hasMatch() || m.captured(1).toInt() != n) return nullptr;
        // Registered under the right number, so further answers to it find the frame directly.
        task_frames_[n] << first;
        return first;
    }

    // The mode applies only to a new group; an existing one keeps its own. The reference points
    // into the hash and must be used before another group is inserted.
    Group &open(const FrameRow &root, int mode) {
        auto it = groups_.find(root.link_id);
        if (it == groups_.end()) {
            Group g;
            g.root = &root;
            g.mode = mode;
            g.members << &root;
            it = groups_.insert(root.link_id, g);
            order_ << root.link_id;
        }
        return *it;
    }

    // Compares link ids, so a frame whose token appears twice, or the root itself, is not added
    // again.
    static void join(Group &g, const FrameRow &frame) {
        for (const FrameRow *m : g.members)
            if (m->link_id == frame.link_id) return;
        g.members << &frame;
    }

    QHash<int, QList<const FrameRow *>> task_frames_;
    QList<std::pair<int, const FrameRow *>> task_captions_;
    QHash<qint64, Group> groups_;
    QList<qint64> order_;
    std::optional<int> active_answer_;
    const FrameRow *active_base_ = nullptr;
};

// A missing page or layout gives an empty string, which infer_records treats as an ordinary page.
QString layout_of(const std::optional<QJsonObject> &layouts, int page) {
    if (!layouts) return {};
    return layouts->value(QString::number(page)).toObject().value("layout").toString();
}

} // namespace

QList<RelationRecord> infer_records(const QList<FrameRow> &rows, const QMap<int, QString> &texts,
                                    const std::optional<QJsonObject> &layouts) {
    std::map<int, QList<const FrameRow *>> by_page;
    for (const FrameRow &f : rows) by_page[f.page] << &f;
    Reader reader;
    // QMap iterates by ascending page number, which the search for an earlier task and the running
    // state rely on.
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString layout = layout_of(layouts, it.key());
        if (layout == QLatin1String("description")) {
            // A description page is not read at all, and no answer or base carries over it.
            reader.clear_running();
            continue;
        }
        const auto frames = by_page.find(it.key());
        // A page without frames is still read, because its headings change the running state.
        const QList<const FrameRow *> on_page = frames == by_page.end() ? QList<const FrameRow *>() : frames->second;
        for (const QString &line : it.value().split(QLatin1Char('\n')))
            reader.read_line(line, on_page, layout == QLatin1String("examples"));
    }
    return reader.records();
}

} // namespace eklo::book::editor::diagram_connection_inference
