/*
 * Turns captions into keys of a number and a variant, and gives frames titles from the text lines
 * of their PDF pages. In task mode variant 0 is the task itself and 1 upwards are its answers, so
 * "Ответ 12б" becomes 12 and 2. A frame's key comes from its saved relation, its profile label or
 * its title, in that order. apply_task_pdf_captions gets its lines through a function from page
 * number to lines, so the matching does not depend on a PDF document; page_lines_of supplies that
 * function for a real one. Its titles can then be read by the key functions.
 */
#include "eklo_book/editor/dgr/workflow/dgr_caption_keys.h"

#include "eklo_core/errors.h"
#include "eklo_recognition/pdf_document.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace eklo::book::editor::dgr_workflows {

namespace {

// With Unicode properties, \b and \s also work on Cyrillic text. The patterns ask for [0-9] and
// not \d, which would then accept digits of other scripts too.
constexpr auto RX = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Digits that overflow int, such as 99999999999, give no value, so an oversized number never turns
// into a wrong key.
std::optional<int> whole(const QString &digits) {
    bool ok = false;
    const int value = digits.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// The place of a suffix letter: Cyrillic letters count in the 30-letter alphabet, Latin ones
// from a; hard and soft signs have no place and count as no letter.
int answer_index(const QString &letter) {
    // An answer without a letter is the first one: "Ответ 5" and "Ответ 5а" get the same key.
    if (letter.isEmpty()) return 1;
    static const QString cyrillic = QStringLiteral("абвгдежзийклмнопрстуфхцчшщыэюя");
    const QChar c = letter.toLower().at(0);
    // Latin letters go by their code, so b gives 2. Cyrillic ones go by their place in the string
    // above, so в gives 3.
    if (c.unicode() < 128) return c.unicode() - u'a' + 1;
    const qsizetype place = cyrillic.indexOf(c);
    return place < 0 ? 1 : static_cast<int>(place) + 1;
}

// A label may hold its number as a JSON number or as text, and both come out as text: 12 and "12"
// are the same. A missing key gives an empty string.
QString label_text(const QJsonObject &label, const char *key) {
    const QJsonValue value = label.value(QLatin1String(key));
    if (value.isDouble()) return QString::number(value.toInteger());
    return value.toString();
}

// Text is tested for being non-empty because toBool would read the strings "0" and "false" as
// false, although they are saved values.
bool relation_saved(const BookTarget &target) {
    const QVariant value = target.extra.value(QStringLiteral("structured_relation"));
    if (!value.isValid() || value.isNull()) return false;
    if (value.typeId() == QMetaType::QString) return !value.toString().isEmpty();
    return value.toBool();
}

std::optional<int> extra_int(const BookTarget &target, const char *key) {
    const QVariant value = target.extra.value(QLatin1String(key));
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

} // namespace

// The phrase may stand anywhere in the text: "Reference diagram 3" gives 3.
std::optional<int> reference_number(const QString &text) {
    static const QRegularExpression rx(
        QStringLiteral("(?:справочная\\s+диаграмма|довідкова\\s+діаграма|reference\\s+diagram)\\s*([0-9]+)"), RX);
    const QRegularExpressionMatch m = rx.match(text);
    return m.hasMatch() ? whole(m.captured(1)) : std::nullopt;
}

// In task mode "Задача № 12" gives 12 and 0, "Ответ 12" gives 12 and 1, and "Ответ 12б" gives 12
// and 2. In diagram mode the variant is always 0, so "Fig. 7" gives 7 and 0.
std::optional<CaptionKey> caption_key(const QString &title, bool tasks) {
    if (tasks) {
        static const QRegularExpression rx(QStringLiteral("(задача|задачі|завдання|task|problem|ответ|відповідь|answer)"
                                                          "\\s*[.№]*\\s*([0-9]+)\\s*([а-яa-z])?"),
                                           RX);
        const QRegularExpressionMatch m = rx.match(title);
        if (!m.hasMatch()) return std::nullopt;
        const std::optional<int> number = whole(m.captured(2));
        if (!number) return std::nullopt;
        static const QSet<QString> answers{QStringLiteral("ответ"), QStringLiteral("відповідь"),
                                           QStringLiteral("answer")};
        // The match ignores case but the set does not, hence the lower-casing. A letter after a
        // task number is dropped: "Задача 12б" is still task 12.
        if (!answers.contains(m.captured(1).toLower())) return CaptionKey{*number, 0};
        return CaptionKey{*number, answer_index(m.captured(3))};
    }
    static const QRegularExpression rx(QStringLiteral("(?:диа|диаграмма|diagram|fig)\\.?\\s*([0-9]+)"), RX);
    const QRegularExpressionMatch m = rx.match(title);
    if (!m.hasMatch()) return std::nullopt;
    const std::optional<int> number = whole(m.captured(1));
    return number ? std::optional<CaptionKey>(CaptionKey{*number, 0}) : std::nullopt;
}

// The first source that is present decides alone. A saved relation without a usable number, or a
// label with an unfitting role, gives no key and does not fall back to the title.
std::optional<CaptionKey> target_caption_key(const BookTarget &target, bool tasks) {
    if (tasks && relation_saved(target)) {
        const std::optional<int> task = extra_int(target, "task");
        if (!task) return std::nullopt;
        if (target.extra.value(QStringLiteral("role")).toString() == QLatin1String("task")) return CaptionKey{*task, 0};
        const std::optional<int> n_var = extra_int(target, "n_var");
        if (!n_var) return std::nullopt;
        return CaptionKey{*task, *n_var};
    }
    if (target.profile_label) {
        const QString number = label_text(*target.profile_label, "number").trimmed();
        const QString role = label_text(*target.profile_label, "role");
        if (tasks) {
            static const QRegularExpression form(QStringLiteral("^[0-9]+[а-яa-z]?$"), RX);
            if (!form.match(number).hasMatch()) return std::nullopt;
            // The label is put into caption form and sent through caption_key, so its letters are
            // counted as in titles: an answer label "12б" gives 12 and 2.
            if (role == QLatin1String("task")) return caption_key(QStringLiteral("Задача ") + number, true);
            if (role == QLatin1String("answer")) return caption_key(QStringLiteral("Ответ ") + number, true);
            return std::nullopt;
        }
        static const QSet<QString> diagram_roles{QStringLiteral("diagram"), QStringLiteral("figure"),
                                                 QStringLiteral("base"), QStringLiteral("custom")};
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        // Diagrams take plain digits only, so a label "12б" has no key here although task mode
        // accepts it.
        if (!diagram_roles.contains(role) || !digits.match(number).hasMatch()) return std::nullopt;
        const std::optional<int> value = whole(number);
        return value ? std::optional<CaptionKey>(CaptionKey{*value, 0}) : std::nullopt;
    }
    return caption_key(target.title, tasks);
}

// A profile label outranks the title: a frame labelled with another role is no reference even if
// its title says so.
bool is_reference_target(const BookTarget &target) {
    if (target.profile_label) return label_text(*target.profile_label, "role") == QLatin1String("reference");
    return reference_number(target.title).has_value();
}

// Works page by page: keeps the lines that look like captions, proposes each to the frame it
// clearly belongs to, then changes the frames in place. Proposals are gathered for the whole page
// first, because a frame is retitled only if exactly one line chose it.
void apply_task_pdf_captions(const PageLines &lines, QList<BookTarget> &targets) {
    static const QRegularExpression start(
        QStringLiteral("^(?:задача|завдання|task|problem|ответ|відповідь|answer|справочная\\s+диаграмма|"
                       "довідкова\\s+діаграма|reference\\s+diagram)\\b"),
        RX);
    std::map<int, std::vector<qsizetype>> pages; // page -> indices of its frames
    for (qsizetype i = 0; i < targets.size(); ++i) pages[targets[i].page].push_back(i);
    for (const auto &[page, members] : pages) {
        QList<CaptionLine> kept;
        for (CaptionLine line : lines(page)) {
            line.text = line.text.trimmed();
            if (!start.match(line.text).hasMatch()) continue;
            // A line that starts with the right word but has no readable number, such as "Task
            // list", is dropped.
            if (!caption_key(line.text, true) && !reference_number(line.text)) continue;
            kept << line;
        }
        // A page without a usable caption line is left entirely as it is, including the kind marks
        // set below.
        if (kept.isEmpty()) continue;
        std::map<qsizetype, QList<QString>> proposals;
        for (const CaptionLine &line : kept) {
            const double c = line.box.center().x();
            const double y0 = line.box.top();
            std::vector<std::pair<double, qsizetype>> candidates; // distance, frame index
            for (const qsizetype i : members) {
                const BookTarget &frame = targets[i];
                if (!frame.has_box()) continue;
                const double bx0 = *frame.box[0], bx1 = *frame.box[2], by1 = *frame.box[3];
                // Distance from the frame's bottom edge to the line's top, negative when they
                // overlap. With the bottom at 500, tops from 482 to 535 are accepted. The line's
                // centre may lie up to 8 outside the frame's sides.
                const double below = y0 - by1;
                if (c < bx0 - 8 || c > bx1 + 8 || below < -18 || below > 35) continue;
                candidates.emplace_back(std::abs(below), i);
            }
            // Equal distances are ordered by position on the page, so the order is the same on
            // each run.
            std::sort(candidates.begin(), candidates.end(), [&](const auto &a, const auto &b) {
                if (a.first != b.first) return a.first < b.first;
                return targets[a.second].position < targets[b.second].position;
            });
            if (candidates.empty()) continue;
            // The nearest frame has to win by more than 2. Distances 5 and 8 pick the first, while
            // 5 and 7 are too close and the line goes to no frame.
            if (candidates.size() == 1 || candidates[1].first - candidates[0].first > 2)
                proposals[candidates[0].second] << line.text;
        }
        for (const qsizetype i : members) {
            BookTarget &frame = targets[i];
            // Labelled frames keep their title whatever the page says; only the reference mark is
            // taken over from the label.
            if (frame.profile_label) {
                if (label_text(*frame.profile_label, "role") == QLatin1String("reference"))
                    frame.extra.insert(QStringLiteral("kind"), QStringLiteral("reference"));
                continue;
            }
            const auto found = proposals.find(i);
            // Two lines choosing the same frame leave its title alone, since nothing tells which
            // one is right.
            if (found != proposals.end() && found->second.size() == 1) {
                frame.title = found->second.front();
                frame.extra.insert(QStringLiteral("title_source"), QStringLiteral("pdf_caption"));
            }
            // Comes after the retitling so that a reference caption just taken from the page
            // counts, as does one the frame had before.
            if (reference_number(frame.title)) frame.extra.insert(QStringLiteral("kind"), QStringLiteral("reference"));
        }
    }
}

// The returned function refers to the document and must not outlive it. Page numbers start at 1
// here and at 0 in the document, so page 1 reads doc.page(0). A page outside the document gives no
// lines.
PageLines page_lines_of(const recognition::PdfDocument &doc) {
    return [&doc](int page) {
        QList<CaptionLine> out;
        if (page < 1 || page > doc.page_count()) return out;
        try {
            const recognition::PdfPage pdf_page = doc.page(page - 1);
            for (const recognition::PageLine &line : pdf_page.content().lines)
                out << CaptionLine{line.text(), line.box};
        } catch (const core::Error &) {
            out.clear(); // an unreadable page keeps its frames as they are
        }
        return out;
    };
}

// The line function is used only during this call, so its reference to the document stays valid.
void apply_task_pdf_captions(const recognition::PdfDocument &doc, QList<BookTarget> &targets) {
    apply_task_pdf_captions(page_lines_of(doc), targets);
}

} // namespace eklo::book::editor::dgr_workflows
