/*
 * Turns a diagram profile mapping into matchers that recognise a caption at the start of a text.
 * ProfileDiagramVocabulary builds one ProfileScope for the book and one for each chapter with
 * usable bounds; a scope compiles its aliases into anchored patterns when it is built, so later
 * lookups only run them. diagram_vocabulary() is the entry point: it asks the installed factory,
 * held in one shared slot, and falls back to the built-in class.
 */
#include "eklo_book/styles/diagram_vocabulary.h"

namespace eklo::book::book_text_styles {

namespace {

// Letters a printed label may carry: Latin, Russian and Ukrainian (the pattern ignores case).
const QString LABEL_LETTER = QStringLiteral("[a-z\\x{0430}-\\x{044F}\\x{0451}\\x{0456}\\x{0457}\\x{0454}\\x{0491}]");

// An explicit mode wins. Without one, a base type may stand without a number and other roles need
// a label. alias_pattern() treats a mode other than "none" and "optional" as required.
QString number_mode(const QVariantMap &type) {
    const QString mode = type.value("number_mode").toString();
    if (!mode.isEmpty()) return mode;
    return type.value("role").toString() == "base" ? "optional" : "required";
}

// The caption template decides: "Task {letter}" accepts only a letter as label, while one with
// {number} accepts digits as well.
bool letter_only(const QVariantMap &type) {
    const QString caption = type.value("caption").toString();
    return !caption.contains("{number}") && (caption.contains("{LETTER}") || caption.contains("{letter}"));
}

// One alias as a pattern anchored at the start: its words separated by any whitespace, not followed
// by a word character, an optional ".", then the label tail of the type's number mode.
QString alias_pattern(const QString &alias, const QString &mode, bool letters_only) {
    // Trailing points are cut because the pattern adds its own optional one, so "Диа." and "Диа"
    // give the same pattern. An alias of nothing but blanks or nothing but points leaves no words
    // and gives an empty pattern, which the constructor skips.
    QString stem = alias.trimmed();
    while (stem.endsWith(u'.')) stem.chop(1);
    const QStringList words = stem.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    QStringList escaped;
    for (const QString &w : words) escaped << QRegularExpression::escape(w);
    const QString label = letters_only ? LABEL_LETTER : QStringLiteral("\\d+(?:[.\\-]\\d+)*%1?|%1").arg(LABEL_LETTER);
    // Group 1 is an opening emphasis mark that the same mark must close; group 2 is the label,
    // which caption_at_start() reads by that number. The two lookaheads keep a label from being
    // cut short: "Dia. 12.5th" gives no match instead of one for 12.
    const QString numbered =
        QStringLiteral("[ \\t\\x{00A0}]*(?:\\x{2116}[ \\t]*)?(\\*{1,3}|_{1,3})?(%1)(?!\\w)(?![.\\-]\\d)(?(1)\\1)")
            .arg(label);
    // Consumes nothing and refuses when a number follows. The point inside is needed because the
    // one before the tail can be given back in backtracking: without it "Base diagram. 5" would
    // pass as unnumbered.
    const QString unnumbered = QStringLiteral("(?!\\.?[ \\t\\x{00A0}]*(?:\\x{2116}|[*_]*\\d))");
    QString tail;
    if (mode == "none") tail = unnumbered;
    else if (mode == "optional") tail = "(?:" + numbered + "|" + unnumbered + ")";
    else tail = numbered;
    return "^" + escaped.join("\\s+") + "(?!\\w)\\.?" + tail;
}

class ProfileScope : public CaptionScope {
public:
    explicit ProfileScope(const QVariantList &types) {
        for (const QVariant &t : types) {
            const QVariantMap type = t.toMap();
            Entry entry;
            entry.type = {type.value("id").toString(), type.value("role").toString(), diagram_text_style(type)};
            const QString mode = number_mode(type);
            const bool letters = letter_only(type);
            for (const QVariant &alias : type.value("aliases").toList()) {
                const QString pattern = alias_pattern(alias.toString(), mode, letters);
                if (pattern.isEmpty()) continue;
                QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption);
                if (re.isValid()) entry.patterns << re;
            }
            // A type is kept even when none of its aliases gave a pattern; no caption can hit it,
            // but types() still lists it for a search by role.
            entries_ << entry;
        }
    }

    QList<CaptionType> types() const override {
        QList<CaptionType> out;
        for (const Entry &e : entries_) out << e.type;
        return out;
    }

    std::optional<CaptionHit> caption_at_start(const QString &text) const override {
        std::optional<CaptionHit> best;
        for (const Entry &e : entries_) {
            for (const QRegularExpression &re : e.patterns) {
                const auto m = re.match(text);
                if (!m.hasMatch()) continue;
                // The longest match wins; at equal length the earlier type and alias.
                if (best && m.capturedEnd() <= best->end) continue;
                // The patterns are anchored, so the start is 0. If one type has the alias "Base"
                // in mode "none" and another "Base diagram", the text "Base diagram" ends at 4 and
                // at 12, and the second is kept.
                best = CaptionHit{0, m.capturedEnd(), e.type, m.captured(2)};
            }
        }
        return best;
    }

private:
    struct Entry {
        CaptionType type;
        QList<QRegularExpression> patterns;
    };
    QList<Entry> entries_;
};

// Neither number_mode nor text_style is set, so both are derived from the role, which equals the
// id.
QVariantMap default_type(const QString &id, const QString &name, const QStringList &aliases, const QString &caption) {
    return {
        {"id", id},   {"name", name},           {"aliases", aliases}, {"caption", caption},
        {"role", id}, {"numbering", "chapter"}, {"insertion", "all"}, {"relation", id == "answer" ? "task" : "none"}};
}

DiagramVocabularyFactory &installed_factory() {
    static DiagramVocabularyFactory factory;
    return factory;
}

} // namespace

QVariantMap default_diagram_profile() {
    const QVariantList types = {
        default_type("diagram", "Диаграмма", {"Диа.", "Д.", "Диаграмма", "Діа.", "Діаграма", "Dia.", "Diagram"},
                     "Диа. {number}"),
        default_type("figure", "Фигура", {"Фиг.", "Фигура.", "Рис.", "Рисунок", "Мал.", "Малюнок", "Figure", "Fig."},
                     "Фиг. {number}"),
        default_type("base", "Базовая позиция",
                     {"Базовая Диа.", "Базовая диаграмма", "Базовой Диа.", "Базовой диаграмме", "Базовой диаграммы",
                      "Базовую диаграмму", "Базова діаграма", "Базовій діаграмі", "Base diagram"},
                     "Базовая Диа. {number}"),
        default_type("task", "Задача", {"Задача", "Завдання", "Task", "Problem"}, "Задача {number}"),
        default_type("answer", "Ответ", {"Ответ", "Ответ.", "Відповідь", "Answer", "Solution"}, "Ответ {number}"),
        default_type("reference", "Справочная", {"Справочная диаграмма", "Довідкова діаграма", "Reference diagram"},
                     "Справочная диаграмма {number}"),
    };
    return {{"version", 1},
            {"enabled", true},
            {"section_heading_level", 1},
            {"types", types},
            {"chapters", QVariantList()},
            {"labels", QVariantMap()}};
}

QString diagram_text_style(const QVariantMap &type) {
    const QString style = type.value("text_style").toString();
    if (!style.isEmpty()) return style;
    const QString role = type.value("role").toString();
    if (role == "figure" || role == "answer") return "D2";
    if (role == "reference") return "D3";
    return "D1";
}

ProfileDiagramVocabulary::ProfileDiagramVocabulary(std::optional<QVariantMap> profile) {
    // The defaults stand in only for an absent profile. An empty mapping is taken as given:
    // enabled, with no types.
    const QVariantMap p = profile ? *profile : default_diagram_profile();
    const QVariant enabled = p.value("enabled", true);
    // Only a real boolean can switch the profile off; 0 or "false" leaves it enabled.
    enabled_ = enabled.typeId() == QMetaType::Bool ? enabled.toBool() : true;
    book_ = std::make_shared<ProfileScope>(p.value("types").toList());
    for (const QVariant &c : p.value("chapters").toList()) {
        const QVariantMap chapter = c.toMap();
        bool first_ok = false, last_ok = false;
        const int first = chapter.value("first").toInt(&first_ok);
        const int last = chapter.value("last").toInt(&last_ok);
        if (!first_ok || !last_ok) continue;
        chapters_ << Chapter{first, last, std::make_shared<ProfileScope>(chapter.value("types").toList())};
    }
}

// List order decides where ranges overlap: with 1 to 20 listed before 15 to 30, page 17 uses the
// first. The chapter's types replace the book's and are not added to them.
std::shared_ptr<const CaptionScope> ProfileDiagramVocabulary::scope(int page) const {
    for (const Chapter &c : chapters_)
        if (c.first <= page && page <= c.last) return c.scope;
    return book_;
}

std::unique_ptr<DiagramVocabulary> diagram_vocabulary(const std::optional<QVariantMap> &profile) {
    if (const auto &factory = installed_factory()) return factory(profile);
    return std::make_unique<ProfileDiagramVocabulary>(profile);
}

void install_diagram_vocabulary(DiagramVocabularyFactory factory) { installed_factory() = std::move(factory); }

} // namespace eklo::book::book_text_styles
