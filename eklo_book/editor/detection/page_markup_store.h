#pragma once
// The main window's writer of one page's diagram markup: the page's boxes become the rows of
// page_diagram_links, each new box keeping the diagram and variation of the old link it still
// covers and every other box getting a placeholder diagram; the page is recorded as scanned.
// Also the range delete (links of a page range and the placeholders no link uses any more), the
// emptying of one page and the removal of every link of the book. Each attempt is one transaction
// ("BEGIN IMMEDIATE" on SQLite); a failed attempt leaves the page as it was.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/editor/detection/detection_types.h"

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {

inline constexpr const char *MARKUP_PLACEHOLDER_TYPE = "markup_placeholder";

// A stored box in PDF points (origin top left, y down).
struct StoredBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const StoredBox &) const = default;
};
// A box in pixels at `scale` (0 or less counts as 1) in whole points, halves to even.
StoredBox stored_box(const QRectF &box, double scale);
// Intersection over union of two stored boxes.
double bbox_overlap_score(const StoredBox &a, const StoredBox &b);

// Both book_pages and page_diagram_links exist (any letter case on SQLite).
bool has_new_schema(Cursor &cursor, const std::optional<DatabaseConfig> &config);

struct MarkupStoreOptions {
    // SQLite's wait for another writer's lock on each attempt.
    int sqlite_busy_timeout_ms = 30000;
    // Waits between attempts (seconds); tests replace it.
    std::function<void(double)> wait;
};

class PageMarkupStore {
    friend class PageMarkupStoreTestPeer;
    // The main window's markup commands write through the store.
    friend class BookViewer;

public:
    PageMarkupStore(std::optional<qint64> book_id, double effective_scale, MarkupStoreOptions options = {});

private:
    // True when committed; nothing without a book id or when every attempt failed (logged).
    std::optional<bool> _save_page_diagrams_replace(int page_number, const Boxes &diagrams);
    // Nothing for an empty list, else the replacing writer.
    void _save_page_diagrams(int page_number, const Boxes &diagrams);
    // (links deleted, placeholders deleted); pages in either order. Database errors reach the caller.
    std::pair<int, int> _delete_diagram_markup_range(int start_page, int end_page);
    // The page emptied and recorded as scanned with no diagram; false on any error (logged).
    bool _clear_page_diagrams(int page_number);
    // Every link of the book removed; errors are logged.
    void _clear_existing_diagram_data();

    void wait(double seconds) const;
    std::optional<qint64> book_id_;
    double scale_;
    MarkupStoreOptions options_;
};

} // namespace eklo::book
