#pragma once
// The text view of the translator: book text shown as a reader sees it (symbols, reference
// buttons, emphasis, markup hidden) while keeping the exact text. Tokens are locked: prose between
// them can be edited, a token cannot be deleted, split or typed into, and no typed text may make
// new markup. source_text() is always the loaded text plus the user's edits.
#include "eklo_core/toolkit/tagged_text.h"

#include <QVariantMap>
#include <functional>
#include <optional>

namespace eklo::book::translator {

class TranslationText : public toolkit::TaggedText {
    Q_OBJECT
public:
    explicit TranslationText(QWidget *parent = nullptr, bool readonly = false, std::function<void(int)> on_diagram = {},
                             std::function<void(int)> on_page = {});

    void set_readonly(bool on);
    bool readonly() const { return readonly_; }

    void set_text(const QString &text);
    QString source_text() const;
    // The view position ("line.column") of a UTF-16 offset into source_text().
    QString source_index(qsizetype offset, bool end = false) const;
    // The selected characters trimmed, embedded symbols left out; "" without a selection.
    QString selected_text() const;

    std::function<void(int)> on_diagram, on_page;
    std::optional<QVariantMap> book_style_profile;
    QString font_family = QStringLiteral("Segoe UI");
    int font_size = 12;

signals:
    // Posted after every edit the filter let through.
    void changed();

private:
    toolkit::EditVerdict filter(const toolkit::EditRequest &request) const;
    void edited(const toolkit::EditRequest &request, const toolkit::TextRange &inserted);
    void configure_markup();
    QWidget *make_symbol(const QString &token, int kind);
    // Text segments and embedded tokens in order: (view position of the segment, source text, embedded).
    struct Segment {
        toolkit::TextIndex at;
        QString source;
        bool embedded;
    };
    QList<Segment> segments() const;

    bool readonly_ = false;
    bool loading_ = false;
    QList<QPair<QPointer<QWidget>, QString>> tokens_of_widgets_;
    int lock_count_ = 0;
};

} // namespace eklo::book::translator
