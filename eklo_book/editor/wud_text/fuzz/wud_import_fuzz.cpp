// Feeds arbitrary bytes, read as UTF-8, to the heading merge, the stone-reference rewrite and the
// first-mention linking. None may hang; the heading merge always ends with one line break.
#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/page_headings.h"
#include "eklo_book/editor/wud_text/page_text_import.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::editor::wud_text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype half = text.size() / 2;
    const QString existing = text.left(half), incoming = text.mid(half);
    const QList<Heading> toc{{2, existing.section(u'\n', 0, 0).left(40)}, {1, QStringLiteral("Глава")}};
    const QString merged = merge_existing_page_heading(existing, incoming, toc);
    if (!merged.endsWith(u'\n')) std::abort();
    if (normalize_main_text_stone_references(text).size() > text.size()) std::abort();
    const auto linked = link_first_diagram_title_mentions(text, 3, std::nullopt, size % 2 == 0);
    if (linked.second < 0 || linked.second > 3 + text.size()) std::abort();
    return 0;
}
