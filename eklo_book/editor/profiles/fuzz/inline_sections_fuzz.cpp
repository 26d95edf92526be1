// Any page text and any presentation JSON: the first byte gives the number of diagrams (0 to 7),
// the rest is read both as a page text and as a presentation. Every diagram shows at most once,
// within the page's list (every one of them when no token is taken), styles are only D0 to D3 of
// diagrams of the page, and every placement is one of the seven.
#include "eklo_book/editor/profiles/inline_sections.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::inline_page;

namespace {

class Store : public InlineSettingsStore {
public:
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override {
        return data.contains(key) ? data.value(key) : fallback;
    }
    void set(const QString &key, const QJsonValue &value) override { data.insert(key, value); }
    QJsonObject data;
};

class Source : public InlinePlacementSource {
public:
    InlineSettingsStore *settings_manager() override { return &store; }
    bool has_book_presentation() const override { return reader; }
    const InlineSettingsStore *book_presentation() const override { return &store; }
    std::optional<int> book_id() const override { return 1; }
    std::optional<int> current_page() const override { return 2; }
    Store store;
    bool reader = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const int count = data[0] % 8;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    const QString text = QString::fromUtf8(bytes);

    const QList<TextSection> cut = sections(text, count);
    QSet<int> seen;
    for (const TextSection &s : cut) {
        if (!s.index) continue;
        if (*s.index < 0 || *s.index >= count || seen.contains(*s.index)) std::abort();
        seen.insert(*s.index);
    }
    if (seen.isEmpty() && count > 0) std::abort(); // without taken tokens every diagram follows the text
    const QMap<int, QString> styles = diagram_styles(text, count);
    for (auto it = styles.begin(); it != styles.end(); ++it)
        if (!seen.contains(it.key()) || !QStringList{"D0", "D1", "D2", "D3"}.contains(it.value())) std::abort();

    Source source;
    source.store.data = QJsonDocument::fromJson(bytes).object();
    for (const bool reader : {false, true}) {
        source.reader = reader;
        for (int i = 0; i < count; ++i) {
            const PlacedDiagram d{i, 5, i % 2, styles.contains(i) ? std::optional(styles.value(i)) : std::nullopt};
            if (!PLACEMENTS.contains(placement(source, d))) std::abort();
        }
    }
    save_placement(source, {0, 5, 0, std::nullopt}, QStringLiteral("Left"));
    if (count > 0 && placement(source, {0, 5, 0, std::nullopt}) != QLatin1String("Left")) std::abort();
    return 0;
}
