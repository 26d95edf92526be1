// Feeds arbitrary bytes, read as UTF-8, as a page text to the section structure, the frame levels
// and their synchronisation. Owners only name levels 1 to 3, levels stay D0 to D3, and a text
// synchronised twice changes nothing the second time.
#include "eklo_book/editor/profiles/book_section_structure.h"
#include "eklo_book/editor/profiles/diagram_placements.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::editor;
namespace bss = eklo::book::editor::book_section_structure;
namespace dpl = eklo::book::editor::diagram_placements;

// Builds three frames on page 2 and two language rows of that page from one input, then runs the
// section context, the heading styles, the style inference and the text synchronisation over them.
// A broken property calls abort, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<BookTarget> frames;
    for (int position = 1; position <= 3; ++position) {
        BookTarget t;
        t.page = 2;
        t.position = position;
        t.link_id = position;
        t.title = text.left(20);
        frames << t;
    }
    // Upper-casing makes the second language differ from the first, sometimes in length as well:
    // "ß" becomes "SS".
    const QList<dpl::PageTextRow> rows = {{1, 2, "ru", text, std::nullopt}, {2, 2, "uk", text.toUpper(), std::nullopt}};
    const bss::SectionContext context = bss::section_context(rows, frames, {{2, 1, text.left(10)}});
    for (const bss::SectionPath &path : context.owners)
        for (auto it = path.begin(); it != path.end(); ++it)
            if (it.key() < 1 || it.key() > 3) std::abort();
    // The length must be 64 for every input, empty text included.
    if (bss::context_signature(context).size() != 64) std::abort();
    // A text without a printed number gives nothing and passes; only a number that was found is
    // checked.
    if (const auto n = bss::printed_number(text); n && *n < 0) std::abort();

    for (const QString &level : dpl::heading_diagram_styles(frames, rows, {{2, 1}, {2, 2}}))
        if (level != QLatin1String("D1") && level != QLatin1String("D2")) std::abort();
    QList<dpl::PlacementRecord> records;
    for (const BookTarget &t : frames) {
        const dpl::StyleChoice choice = dpl::infer_style(t, {text});
        if (!dpl::LEVELS.contains(choice.level)) std::abort();
        dpl::PlacementRecord r;
        r.link_id = t.link_id;
        r.page = t.page;
        r.position = t.position;
        r.style = choice.level;
        r.title = t.title;
        records << r;
    }
    dpl::hierarchy(records);
    const dpl::SyncedText once = dpl::sync_text(text, records);
    // The second pass takes the first one's output with the same records, so any further edit
    // means the result had not settled.
    const dpl::SyncedText twice = dpl::sync_text(once.text, records);
    if (twice.text != once.text || twice.changed != 0) std::abort();
    return 0;
}
