#pragma once
// What a diagram viewer reads of the window that opened it. Every answer may be missing; the viewer
// then does without (no record callback: the book source; no reader configuration: the flat-key
// settings; no navigation: the bell).
#include "eklo_book/data/book_records.h"

#include <QJsonValue>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace eklo::reader {

class BookSource;
class ConfigManager;
class DiagramViewerBehavior;

class DiagramViewerSource {
public:
    virtual ~DiagramViewerSource() = default;

    // The reader configuration (dotted keys).
    virtual ConfigManager *config() const { return nullptr; }
    // Settings by flat key ("diagram_viewer_stone_diameter") where there is no reader configuration.
    virtual bool has_settings() const { return false; }
    virtual QVariant setting(const QString &, const QVariant &fallback) const { return fallback; }
    virtual void set_setting(const QString &, const QVariant &) {}

    // The preferred source of the diagram record.
    virtual bool has_diagram_for_viewer() const { return false; }
    virtual std::optional<book::Diagram> get_diagram_for_viewer(int) { return std::nullopt; }
    virtual BookSource *db_manager() const { return nullptr; }

    virtual std::optional<int> book_id() const { return std::nullopt; }
    virtual std::optional<int> current_page() const { return std::nullopt; }
    virtual bool is_pdf_source() const { return false; }
    virtual std::optional<QString> content_language() const { return std::nullopt; }
    // The opener's full-board option, when it has one.
    virtual std::optional<bool> show_full_board() const { return std::nullopt; }

    virtual bool has_diagram_navigation() const { return false; }
    virtual void navigate_diagram_from_viewer(int, int, int) {}

    // The opener's reference to its open viewer: set on construction, cleared on closing.
    virtual void set_lightweight_diagram_viewer(DiagramViewerBehavior *) {}
    virtual DiagramViewerBehavior *lightweight_diagram_viewer() const { return nullptr; }
    virtual void viewer_closed(DiagramViewerBehavior *) {}
};

// Error reports name the place of the diagram: the source's book, page (a PDF source counts from 0,
// so its page is reported plus one) and content language.
struct ReportSource {
    std::optional<int> book_id;
    std::optional<int> current_page;
    QString content_language = QStringLiteral("en");
};

} // namespace eklo::reader
