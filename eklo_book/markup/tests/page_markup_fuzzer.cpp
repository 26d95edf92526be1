// Feeds arbitrary bytes, read as UTF-8, through every reader and writer of page text markup.
#include "eklo_book/markup/go_symbols.h"
#include "eklo_book/markup/inline_markup.h"
#include "eklo_book/markup/markup_writer.h"
#include "eklo_book/markup/page_tokens.h"
#include "eklo_book/markup/paragraph_prefix.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book::markup;

// Each reader gets what the one before it leaves as text: tokens, then inline runs, then Go marks,
// then stones for both sides. Their results are dropped, so apart from the check on joined text a
// run fails only by crashing.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Invalid bytes turn into replacement characters here, so the later comparison uses the
    // decoded text and not the raw input.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString joined;
    for (const auto &token : scan_page_tokens(text)) {
        joined += token.text;
        // Skipped only after its text was added, so tokens of all kinds count in the check below.
        if (token.kind != PageToken::Kind::Text) continue;
        for (const auto &run : split_inline_markup(token.text))
            for (const auto &piece : split_go_marks(run.text))
                if (piece.kind == SymbolPiece::Kind::Text) {
                    split_numbered_stones(piece.text, MarkupSide::Reader);
                    split_numbered_stones(piece.text, MarkupSide::Editor);
                }
    }
    if (joined != text) std::abort(); // the token pass must keep every character
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        markdown_heading_level(line);
    }
    merge_emphasis_spans(text);
    return 0;
}
