/*
 * Adapts a JSON diagram profile to the interfaces through which paragraph styling asks about
 * captions. The installed factory builds a ProfileVocabulary; it picks the types valid on a page
 * through effective() and wraps them in a ProfileScope, which answers with the recogniser of
 * diagram_profiles. Each object holds its own JSON value, so a scope can outlive the vocabulary
 * that made it.
 */
#include "eklo_book/editor/profiles/diagram_profile_vocabulary.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/styles/diagram_vocabulary.h"

#include <QJsonArray>

namespace eklo::book::editor::diagram_profiles {

namespace bts = book_text_styles;

namespace {

bts::CaptionType caption_type(const QJsonObject &type) {
    return {type.value("id").toString(), type.value("role").toString(), text_style(type)};
}

class ProfileScope : public bts::CaptionScope {
public:
    explicit ProfileScope(QJsonObject scope) : scope_(std::move(scope)) {}
    QList<bts::CaptionType> types() const override {
        QList<bts::CaptionType> out;
        for (const QJsonValue &type : scope_.value("types").toArray()) out << caption_type(type.toObject());
        return out;
    }
    std::optional<bts::CaptionHit> caption_at_start(const QString &text) const override {
        const QList<CaptionHit> hits = matches_utf16(text, scope_, false);
        // Hits come sorted by start, so the first one decides: "Диа. 5" qualifies, "see Диа. 5"
        // does not.
        if (hits.isEmpty() || hits.first().start != 0) return std::nullopt;
        return bts::CaptionHit{hits.first().start, hits.first().end, caption_type(hits.first().kind),
                               hits.first().number};
    }

private:
    QJsonObject scope_;
};

class ProfileVocabulary : public bts::DiagramVocabulary {
public:
    explicit ProfileVocabulary(QJsonObject profile) : profile_(std::move(profile)) {}
    bool enabled() const override { return profile_.value("enabled").toBool(true); }
    std::shared_ptr<const bts::CaptionScope> scope(int page) const override {
        return std::make_shared<ProfileScope>(effective(profile_, page));
    }

private:
    QJsonObject profile_;
};

} // namespace

void install_profile_vocabulary() {
    bts::install_diagram_vocabulary([](const std::optional<QVariantMap> &profile) {
        // A missing profile means the built-in types, not a vocabulary without types.
        return std::make_unique<ProfileVocabulary>(profile ? QJsonObject::fromVariantMap(*profile) : defaults());
    });
}

} // namespace eklo::book::editor::diagram_profiles
