// Feeds arbitrary bytes, read as UTF-8, to the encoding repair, the page-number stripping, the line
// tests and the block cleaning. None may hang; the cleaning keeps one block per page opener.
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_book/editor/wud_text/text_repair.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::editor::wud_text;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString repaired = repair_pdf_text_encoding(text);
    if (repaired.size() > text.size() * 23 + 1) std::abort();
    if (strip_repeated_page_number(text, 12).size() > text.size()) std::abort();
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 1; i < lines.size() && i < 64; ++i) {
        should_merge_text_lines(lines[i - 1], lines[i], int(i));
        is_vantor_structural_line(lines[i]);
        is_italic_word_wrap(lines[i - 1], lines[i]);
    }
    const auto blocks = parse_extra_text_blocks(text);
    const QString cleaned = clean_text_blocks(text, {size % 2 == 0, size % 3 == 0, size % 5 == 0});
    if (parse_extra_text_blocks(cleaned).size() < blocks.size()) std::abort();
    return 0;
}
