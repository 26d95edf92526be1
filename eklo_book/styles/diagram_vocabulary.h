#pragma once
// What the paragraph styling needs of a book's diagram profile: whether it is enabled, and for a
// page the vocabulary in force there (its diagram types with their roles and text styles, and the
// recognition of a caption at the start of a text).
//
// The built-in vocabulary reads a diagram profile mapping ("enabled", "types" with "id", "role",
// "aliases", "caption", "number_mode", "text_style", and "chapters" with "first", "last" and their
// own "types"), or the default profile. The diagram profile module installs its own factory
// (install_diagram_vocabulary) once it is linked in, so the styling follows its recogniser.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::book_text_styles {

struct CaptionType {
    QString id;
    QString role;       // "diagram", "figure", "base", "task", "answer", "reference", "custom"
    QString text_style; // the paragraph style of frames of this type
};

struct CaptionHit {
    qsizetype start = 0, end = 0; // end exclusive
    CaptionType type;
    QString number; // empty for an unnumbered caption
};

// The vocabulary that holds for one page.
class CaptionScope {
public:
    virtual ~CaptionScope() = default;
    // In profile order.
    virtual QList<CaptionType> types() const = 0;
    // The caption that starts exactly at the beginning of the text (tokens are not protected).
    virtual std::optional<CaptionHit> caption_at_start(const QString &text) const = 0;
};

class DiagramVocabulary {
public:
    virtual ~DiagramVocabulary() = default;
    virtual bool enabled() const = 0;
    virtual std::shared_ptr<const CaptionScope> scope(int page) const = 0;
};

// The default diagram profile: enabled, six types (diagram, figure, base, task, answer, reference)
// with their Russian, Ukrainian and English aliases.
QVariantMap default_diagram_profile();

// A type's paragraph style: its "text_style" when set, else D2 for figures and answers, D3 for
// references and D1 for the rest.
QString diagram_text_style(const QVariantMap &type);

class ProfileDiagramVocabulary : public DiagramVocabulary {
public:
    // A profile mapping; the default profile when none is given.
    explicit ProfileDiagramVocabulary(std::optional<QVariantMap> profile = std::nullopt);
    bool enabled() const override { return enabled_; }
    // The first section override whose first..last holds the page, else the book's own types.
    std::shared_ptr<const CaptionScope> scope(int page) const override;

private:
    struct Chapter {
        int first = 0, last = -1;
        std::shared_ptr<const CaptionScope> scope;
    };
    bool enabled_ = true;
    std::shared_ptr<const CaptionScope> book_;
    QList<Chapter> chapters_;
};

using DiagramVocabularyFactory =
    std::function<std::unique_ptr<DiagramVocabulary>(const std::optional<QVariantMap> &profile)>;

// The vocabulary of a profile mapping through the installed factory (the built-in one by default).
std::unique_ptr<DiagramVocabulary> diagram_vocabulary(const std::optional<QVariantMap> &profile);
// An empty factory puts the built-in one back.
void install_diagram_vocabulary(DiagramVocabularyFactory factory);

} // namespace eklo::book::book_text_styles
