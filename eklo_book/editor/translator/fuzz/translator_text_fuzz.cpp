// Feeds arbitrary bytes, read as UTF-8, through the translator's text core and readers: the spans
// must put the text back together exactly, protect/restore must round-trip, and the model-answer
// and thesaurus readers may refuse the text but never crash.
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_response.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

using namespace eklo::book;
using namespace eklo::book::translator;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    const Spans spans = translation_spans(text);
    QString joined;
    for (const SpanPart &p : spans.parts) joined += p.is_fragment() ? spans.texts[p.index] : p.literal;
    if (joined != text) std::abort();
    const Protected pr = protect(text);
    try {
        if (restore(pr.xml, pr.tokens) != text) std::abort();
    } catch (const eklo::core::Error &) {
        // control characters that XML cannot carry are refused, not changed
        bool control = false;
        for (const QChar c : text)
            if (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') control = true;
        if (!control && !text.contains(QChar(0xFFFE)) && !text.contains(QChar(0xFFFF))) std::abort();
    }
    if (!validate(text, text).isEmpty() && !is_blank(text)) std::abort();
    try {
        model_json(text);
    } catch (const eklo::core::Error &) {
    }
    static QTemporaryDir dir;
    const QString path = dir.filePath("t.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.close();
        try {
            QList<thesaurus::ThesaurusEntry> entries = thesaurus::load_thesaurus(path);
            thesaurus::save_thesaurus(path, entries);
            if (thesaurus::load_thesaurus(path) != entries) std::abort();
        } catch (const eklo::core::Error &) {
        }
    }
    return 0;
}
