// Feeds arbitrary bytes, read as UTF-8, to the encoding repair, the page-number stripping and the
// line tests. None may hang or grow the text beyond its symbol tokens.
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
    return 0;
}
