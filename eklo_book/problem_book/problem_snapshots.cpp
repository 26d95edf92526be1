/*
 * Builds problem snapshots from database records and, as a separate later step, fills their blank
 * primary texts through a translator. The steps meet in the source_ fields: the first fills them
 * when a source language is given, the second reads them, so translation has nothing to work on
 * without that language. Naming a source language also switches off the fallback for primary
 * texts, which leaves gaps open for the translator. Repeated texts are translated once and written
 * back to each field that needs them.
 */
#include "eklo_book/problem_book/problem_snapshots.h"

#include "eklo_book/problem_book/problem_text_translator.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QHash>
#include <QJsonObject>

namespace eklo::book::problem_book {

namespace {

QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

// The first entry with the code wins, and the comparison is exact: "EN" does not match "en".
std::optional<QVariantMap> entry(const QVariantList &texts, const QString &language) {
    for (const QVariant &t : texts) {
        const QVariantMap m = t.toMap();
        if (m.value(QStringLiteral("language_code")).toString() == language) return m;
    }
    return std::nullopt;
}

QString other_spelling(const QString &language) {
    if (language == u"cn") return QStringLiteral("zh");
    if (language == u"zh") return QStringLiteral("cn");
    return {};
}

// Makes an English question from the record's side to move and goal: " b " with "kill_GROUP" gives
// "Black to play. Kill group." Any side other than B or W gives an empty string, even if a goal is
// known.
QString generated_question(const problems::ProblemRecord &row) {
    const QString to_play = text(row.value(QStringLiteral("to_play"))).trimmed().toUpper();
    if (to_play != u"B" && to_play != u"W") return {};
    QString out = to_play == u"B" ? QStringLiteral("Black to play.") : QStringLiteral("White to play.");
    QString goal = text(row.value(QStringLiteral("problem_goal_name"))).trimmed();
    if (goal.isEmpty()) goal = text(row.value(QStringLiteral("problem_goal"))).trimmed();
    // The second trim is needed because underscores at the ends have just become spaces. A goal of
    // "_" ends up empty and adds no sentence.
    goal = goal.replace(u'_', u' ').trimmed();
    if (!goal.isEmpty()) out += u' ' + goal.left(1).toUpper() + goal.mid(1).toLower() + u'.';
    return out;
}

} // namespace

// The choice is made for a whole entry, not field by field: an entry in the right language with a
// blank hint is used as it is, and the hint is not borrowed from another language. If nothing is
// chosen, all four texts are empty.
LanguageTexts text_for_language(const problems::ProblemRecord &row, const QString &language, bool fallback) {
    const QVariantList texts = row.value(QStringLiteral("texts")).toList();
    std::optional<QVariantMap> chosen = entry(texts, language);
    if (!chosen && !other_spelling(language).isEmpty()) chosen = entry(texts, other_spelling(language));
    if (!chosen && fallback) {
        chosen = entry(texts, QStringLiteral("en"));
        if (!chosen && !texts.isEmpty()) chosen = texts.first().toMap();
    }
    if (!chosen) return {};
    return {text(chosen->value(QStringLiteral("title"))), text(chosen->value(QStringLiteral("question"))),
            text(chosen->value(QStringLiteral("hint"))), text(chosen->value(QStringLiteral("explanation")))};
}

// One missing problem throws and discards the snapshots already built. An id listed twice gives
// two snapshots.
std::vector<ProblemSnapshot> snapshots_from_repository(const ProblemLookup &lookup, const QList<qint64> &problem_ids,
                                                       const QString &language,
                                                       const std::optional<QString> &source_language,
                                                       const std::optional<QString> &secondary_language) {
    std::vector<ProblemSnapshot> out;
    out.reserve(problem_ids.size());
    // An empty language string counts the same as no language.
    const bool has_source = source_language && !source_language->isEmpty();
    const bool has_secondary = secondary_language && !secondary_language->isEmpty();
    for (const qint64 id : problem_ids) {
        const std::optional<problems::ProblemRecord> row = lookup(id);
        // An empty record is treated like a missing one.
        if (!row || row->isEmpty()) throw core::KeyError(QStringLiteral("Problem #%1 was not found.").arg(id));
        ProblemSnapshot s;
        s.problem_id = row->value(QStringLiteral("problem_id")).toLongLong();
        s.canonical_sgf = text(row->value(QStringLiteral("canonical_sgf")));
        s.tree_sha256 = text(row->value(QStringLiteral("tree_sha256")));
        s.difficulty_group = text(row->value(QStringLiteral("difficulty_group")));
        s.problem_type = text(row->value(QStringLiteral("problem_type")));
        s.problem_goal = text(row->value(QStringLiteral("problem_goal")));
        s.rating = row->value(QStringLiteral("rating"), 0).toInt();
        // Brought to upper case without a check, so a value other than B or W passes through.
        s.to_play = text(row->value(QStringLiteral("to_play"))).trimmed().toUpper();
        // The metadata may come as a JSON object or as a variant map. A missing value, or one that
        // converts to neither, gives an empty object.
        const QVariant metadata = row->value(QStringLiteral("metadata"));
        s.metadata = metadata.canConvert<QJsonObject>() ? metadata.toJsonObject()
                                                        : QJsonObject::fromVariantMap(metadata.toMap());

        // With a source language the fallback must stay off: an English text standing in for a
        // missing German one would make the field non-blank, and the translation step would skip
        // it.
        const LanguageTexts primary = text_for_language(*row, language, !has_source);
        s.title = primary.title;
        s.question = primary.question;
        s.hint = primary.hint;
        s.explanation = primary.explanation;
        if (has_source) {
            // No fallback here either, because the translator is told that these texts are in the
            // source language.
            const LanguageTexts source = text_for_language(*row, *source_language, false);
            s.source_title = source.title;
            s.source_question = source.question;
            s.source_hint = source.hint;
            s.source_explanation = source.explanation;
        }
        const QString generated = generated_question(*row);
        if (!generated.isEmpty()) {
            // The generated sentence is English, so it goes only into fields whose language is
            // exactly "en". For a German book with English source, question stays blank and
            // source_question becomes "Black to play.", ready for translation. The secondary
            // question never receives it.
            if (has_source && *source_language == u"en" && s.source_question.trimmed().isEmpty())
                s.source_question = generated;
            if (language == u"en" && s.question.trimmed().isEmpty()) s.question = generated;
        }
        if (has_secondary) {
            const LanguageTexts second = text_for_language(*row, *secondary_language, false);
            s.secondary_title = second.title;
            s.secondary_question = second.question;
            s.secondary_hint = second.hint;
            s.secondary_explanation = second.explanation;
        }
        // Distinct names in order of first appearance: origins A, B, A give "A; B".
        QStringList sources;
        for (const QVariant &origin : row->value(QStringLiteral("origins")).toList()) {
            const QString name = text(origin.toMap().value(QStringLiteral("source"))).trimmed();
            if (!name.isEmpty() && !sources.contains(name)) sources << name;
        }
        s.source = sources.join(QStringLiteral("; "));
        out.push_back(std::move(s));
    }
    return out;
}

std::vector<ProblemSnapshot> snapshots_from_repository(problems::UnifiedProblemsRepository &repository,
                                                       const QList<qint64> &problem_ids, const QString &language,
                                                       const std::optional<QString> &source_language,
                                                       const std::optional<QString> &secondary_language) {
    // The lambda holds the repository by reference, which is enough because the lookup is used
    // only during this call.
    return snapshots_from_repository([&](qint64 id) { return repository.get_problem(id); }, problem_ids, language,
                                     source_language, secondary_language);
}

int machine_translate_missing_problem_texts(std::vector<ProblemSnapshot> &problems, const QString &source_language,
                                            const QString &target_language,
                                            const TranslatorFactory &translator_factory) {
    const QString source = source_language.trimmed().toLower(), target = target_language.trimmed().toLower();
    if (source.isEmpty() || target.isEmpty() || source == target) return 0;
    // The default client is checked before any text is looked at.
    const TranslatorFactory factory = translator_factory ? translator_factory : default_translator_factory();
    // One blank field to fill: the snapshot's index, the member to set, and the trimmed source
    // text, which is also the key for finding its translation.
    struct Pending {
        size_t problem;
        QString ProblemSnapshot::*field;
        QString text;
    };
    using Field = std::pair<QString ProblemSnapshot::*, QString ProblemSnapshot::*>;
    const Field FIELDS[] = {{&ProblemSnapshot::title, &ProblemSnapshot::source_title},
                            {&ProblemSnapshot::question, &ProblemSnapshot::source_question},
                            {&ProblemSnapshot::hint, &ProblemSnapshot::source_hint},
                            {&ProblemSnapshot::explanation, &ProblemSnapshot::source_explanation}};
    std::vector<Pending> pending;
    QStringList distinct;
    for (size_t i = 0; i < problems.size(); ++i) {
        for (const auto &[primary, from] : FIELDS) {
            // A field holding only whitespace counts as blank; a primary text already present is
            // never overwritten.
            if (!(problems[i].*primary).trimmed().isEmpty()) continue;
            const QString text = (problems[i].*from).trimmed();
            if (text.isEmpty()) continue;
            pending.push_back({i, primary, text});
            // Thirty problems asking "Black to play." send it once, yet each keeps its own pending
            // entry.
            if (!distinct.contains(text)) distinct << text;
        }
    }
    // Leaves before the factory is called, so no translator is created when there is nothing to
    // fill.
    if (pending.empty()) return 0;
    const std::unique_ptr<TextTranslator> translator = factory(source, target);
    QHash<QString, QString> translated;
    // mid() stops at the end of the list, so 95 distinct texts go out as 40, 40 and 15.
    for (qsizetype from = 0; from < distinct.size(); from += TRANSLATION_CHUNK) {
        const QStringList chunk = distinct.mid(from, TRANSLATION_CHUNK);
        std::optional<QStringList> result;
        if (translator->has_batch()) {
            result = translator->translate_batch(chunk);
        } else {
            result = QStringList();
            for (const QString &t : chunk) result->append(translator->translate(t));
        }
        // Translations are matched to texts by position alone, so a count that differs would pair
        // them wrongly or run past the end of the result.
        if (!result || result->size() != chunk.size())
            throw core::RuntimeError(QStringLiteral("The translation service returned an incomplete result."));
        for (qsizetype k = 0; k < chunk.size(); ++k) translated.insert(chunk[k], (*result)[k].trimmed());
    }
    int filled = 0;
    // The snapshots are first touched here, after the last chunk. An empty translation leaves its
    // field blank and is not counted, so the result can be lower than the number of pending
    // fields.
    for (const Pending &p : pending) {
        const QString value = translated.value(p.text);
        if (value.isEmpty()) continue;
        problems[p.problem].*(p.field) = value;
        ++filled;
    }
    return filled;
}

} // namespace eklo::book::problem_book
