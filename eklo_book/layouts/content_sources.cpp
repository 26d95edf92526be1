/*
 * Resolves the source declaration of a content unit into a batch of items. SourceContentProvider
 * looks in its cache first and then asks its SourceRegistry, which picks an adapter by source type
 * and hands it the unit and the shared context. Adapters read inline content from the unit itself,
 * while problems and collections are picked out of the context. When the lookup fails with a
 * KeyError, a fallback count for the unit can stand in for the items.
 */
#include "eklo_book/layouts/content_sources.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QJsonArray>

namespace eklo::book::layouts {

namespace {

QVariant field(const QJsonObject &o, const char *key) { return o.value(QLatin1String(key)).toVariant(); }

QString text_of(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    return json_text(QJsonValue::fromVariant(v));
}

bool is_list(const QVariant &v) {
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

bool is_map(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash; }

// An items array is taken as it is, even when empty. Otherwise the source itself becomes a single
// item whose missing texts are empty strings and whose missing diagrams are an empty list.
ContentBatch inline_adapter(const ContentUnit &unit, const QVariantMap &) {
    const QJsonValue items = unit.source.value(QStringLiteral("items"));
    if (items.isArray()) return ContentBatch::of_items(items.toArray().toVariantList());
    QVariantMap item;
    item.insert(QStringLiteral("title"), text_of(field(unit.source, "title")));
    item.insert(QStringLiteral("text"), text_of(field(unit.source, "text")));
    item.insert(QStringLiteral("sgf"), text_of(field(unit.source, "sgf")));
    const QJsonValue diagrams = unit.source.value(QStringLiteral("diagrams"));
    item.insert(QStringLiteral("diagrams"),
                diagrams.isUndefined() || diagrams.isNull() ? QVariantList() : diagrams.toVariant());
    return ContentBatch::of_items({item});
}

// A problem without an id counts as 0, both when matching requested ids and when looking up its
// chosen variations.
int problem_id(const QVariantMap &problem) {
    const QVariant id = problem.value(QStringLiteral("problem_id"));
    if (!id.isValid() || id.isNull()) return 0;
    return json_int(QJsonValue::fromVariant(id));
}

QString problem_sgf(const QVariantMap &problem) {
    // The presence of the key decides, not its content: a canonical_sgf that is there is used even
    // when it is empty.
    if (problem.contains(QStringLiteral("canonical_sgf")))
        return text_of(problem.value(QStringLiteral("canonical_sgf")));
    return text_of(problem.value(QStringLiteral("sgf")));
}

// Picks problems from the context and, for answer units, expands each into one item per selected
// variation path. The order follows the context and not the request: ids 5 and 2 asked of problems
// 2, 3, 5 give 2, 5.
ContentBatch problem_adapter(const ContentUnit &unit, const QVariantMap &context) {
    const QVariantList available = context.value(QStringLiteral("problems")).toList();
    QSet<int> requested;
    for (const QJsonValue &id : unit.source.value(QStringLiteral("problem_ids")).toArray())
        requested.insert(json_int(id));
    QVariantList problems;
    for (const QVariant &p : available) {
        // No requested ids means all available problems.
        if (requested.isEmpty() || requested.contains(problem_id(p.toMap()))) problems << p;
    }
    if (unit.kind != ContentKind::PROBLEM_ANSWERS) return ContentBatch::of_items(problems);

    const QVariantMap options = context.value(QStringLiteral("options")).toMap();
    // The unit's own policy wins over the one in the context options. The settings that go with a
    // policy, fixed_solutions and selected_solution_variations, are read from the context options
    // only.
    QString policy = QStringLiteral("selected");
    if (unit.options.contains(QStringLiteral("solution_policy")))
        policy = json_text(unit.options.value(QStringLiteral("solution_policy")));
    else if (options.contains(QStringLiteral("solution_policy")))
        policy = text_of(options.value(QStringLiteral("solution_policy")));
    QVariantList answers;
    for (const QVariant &p : problems) {
        const QVariantMap problem = p.toMap();
        const QString sgf = problem_sgf(problem);
        const QList<shared::VariationPath> paths = shared::enumerate_variation_paths(sgf);
        QList<int> selected;
        if (policy == QStringLiteral("fixed")) {
            const QVariant fixed = options.value(QStringLiteral("fixed_solutions"));
            const int n = fixed.isValid() && !fixed.isNull() ? json_int(QJsonValue::fromVariant(fixed)) : 1;
            // Takes the first n paths, limited to those that exist: n = 3 with two paths selects 0
            // and 1.
            for (int i = 0; i < std::min(n, static_cast<int>(paths.size())); ++i) selected << i;
        } else if (policy == QStringLiteral("selected")) {
            const QVariantMap chosen = options.value(QStringLiteral("selected_solution_variations")).toMap();
            // The choices are keyed by the problem id as text and numbered from 1, while paths are
            // indexed from 0.
            const QVariantList numbers = chosen.value(QString::number(problem_id(problem))).toList();
            for (const QVariant &number : numbers) selected << json_int(QJsonValue::fromVariant(number)) - 1;
            // With nothing chosen, the first path is the answer.
            if (selected.isEmpty()) selected << 0;
        } else {
            // A policy that is neither fixed nor selected shows all paths.
            for (int i = 0; i < paths.size(); ++i) selected << i;
        }
        int solution = 0;
        for (const int index : selected) {
            // Counted before the range check, so the number is the position in the selection.
            // Choices 1, 5, 2 on three paths give solutions 1 and 3, as the fifth path does not
            // exist.
            ++solution;
            // Also covers a problem without paths, where the default index 0 is out of range and
            // no answer is added.
            if (index < 0 || index >= paths.size()) continue;
            QVariantList path;
            for (const int step : paths[index]) path << step;
            answers << QVariantMap{
                {QStringLiteral("problem"), problem},
                {QStringLiteral("problem_id"), problem_id(problem)},
                {QStringLiteral("title"), text_of(problem.value(QStringLiteral("title")))},
                {QStringLiteral("explanation"), text_of(problem.value(QStringLiteral("explanation")))},
                {QStringLiteral("sgf"), sgf},
                {QStringLiteral("variation_path"), path},
                {QStringLiteral("variation_number"), index + 1},
                {QStringLiteral("solution_number"), solution}};
        }
    }
    return ContentBatch::of_items(answers);
}

// Looks up a context entry named by the source's collection, or by its type when that is empty, so
// a bare games source reads the entry called games. Maps, lists and single values all end up as a
// batch; a missing or empty entry gives an empty one.
ContentBatch collection_adapter(const ContentUnit &unit, const QVariantMap &context) {
    QString name = text_of(field(unit.source, "collection"));
    if (name.isEmpty()) name = text_of(field(unit.source, "type"));
    const QVariant collection = context.value(name);
    if (is_map(collection)) {
        const QVariantMap values = collection.toMap();
        const QJsonValue ids = unit.source.value(QStringLiteral("ids"));
        // Absent ids select the whole map, in key order. An empty ids array is different: it
        // selects nothing.
        if (ids.isUndefined() || ids.isNull()) return ContentBatch::of_items(values.values());
        QVariantList out;
        for (const QJsonValue &id : ids.toArray()) {
            const QString key = json_text(id);
            // Items follow the order of the ids, a repeated id repeats its item, and an unknown
            // one is skipped.
            if (values.contains(key)) out << values.value(key);
        }
        return ContentBatch::of_items(out);
    }
    if (is_list(collection)) return ContentBatch::of_items(collection.toList());
    if (!collection.isValid() || collection.isNull() || text_of(collection).isEmpty())
        return ContentBatch::of_items({});
    return ContentBatch::of_items({collection});
}

} // namespace

void SourceRegistry::register_source(const QString &source_type, SourceAdapter adapter) {
    const QString type = source_type.trimmed();
    if (type.isEmpty()) throw core::ValueError(QStringLiteral("Content source type is required"));
    // Registering a type again replaces its earlier adapter.
    adapters_.insert(type, std::move(adapter));
}

ContentBatch SourceRegistry::resolve(const ContentUnit &unit, const QVariantMap &context) const {
    QString type = json_text(unit.source.value(QStringLiteral("type")));
    if (type.isEmpty()) type = QStringLiteral("inline");
    // A registered adapter comes before a loader of the same name in the context.
    if (const auto it = adapters_.constFind(type); it != adapters_.constEnd()) return (*it)(unit, context);
    const QVariantMap loaders = context.value(QStringLiteral("source_loaders")).toMap();
    const QVariant loader = loaders.value(type);
    // The type must match exactly: a lambda has to be wrapped in a SourceAdapter before it goes
    // into the QVariant.
    if (loader.metaType() == QMetaType::fromType<SourceAdapter>()) {
        const auto adapter = loader.value<SourceAdapter>();
        // Calling an empty std::function would throw std::bad_function_call; this way it ends in
        // the KeyError below.
        if (adapter) return adapter(unit, context);
    }
    throw core::KeyError(QStringLiteral("No adapter is registered for content source '%1'").arg(type));
}

SourceRegistry default_source_registry() {
    SourceRegistry registry;
    for (const char *type : {"inline", "article", "book_text", "sgf"})
        registry.register_source(QLatin1String(type), inline_adapter);
    registry.register_source(QStringLiteral("problem_snapshots"), problem_adapter);
    // One adapter serves all three, since it takes the name of the context entry from the source.
    for (const char *type : {"games", "game_collection", "sgf_collection"})
        registry.register_source(QLatin1String(type), collection_adapter);
    return registry;
}

SourceContentProvider::SourceContentProvider(QVariantMap context, std::optional<SourceRegistry> registry,
                                             QHash<QString, int> fallback_counts)
    : context_(std::move(context)), registry_(registry ? std::move(*registry) : default_source_registry()),
      fallback_counts_(std::move(fallback_counts)) {}

ContentBatch SourceContentProvider::resolve(const ContentUnit &unit) {
    // The unit id is the whole cache key, so a second unit with the same id gets the first one's
    // batch for as long as the provider lives.
    if (const auto it = cache_.constFind(unit.id); it != cache_.constEnd()) return *it;
    std::optional<ContentBatch> batch;
    try {
        batch = registry_.resolve(unit, context_);
    } catch (const core::KeyError &) {
        if (!fallback_counts_.contains(unit.id)) throw;
        batch = ContentBatch(fallback_counts_.value(unit.id));
    }
    // The fallback batch is stored as well, so the source is not tried again for this unit.
    cache_.insert(unit.id, *batch);
    return *batch;
}

} // namespace eklo::book::layouts
