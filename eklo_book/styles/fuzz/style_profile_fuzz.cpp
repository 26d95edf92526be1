// Any bytes, as a stored style profile column and as page text. A stored profile either passes
// validation or raises ValueError or KeyError with its message, and a valid one styles every
// paragraph; page text goes through the prefix reader, the caption styling and the inline link
// test without failing, and restyling keeps the number of lines.
#include "eklo_book/styles/diagram_styles.h"
#include "eklo_book/styles/inline_links.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/stored_json.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_core/errors.h"

#include <cstdint>
#include <cstdlib>

using namespace eklo::book;
using namespace eklo::book::book_text_styles;

namespace {

void stored_profile(const QByteArray &bytes) {
    const auto profile = stored_json_object(QString::fromUtf8(bytes), !bytes.isEmpty() && bytes.front() % 2);
    if (!profile) return;
    try {
        validate(*profile);
    } catch (const eklo::core::ValueError &) {
        return;
    } catch (const eklo::core::KeyError &) {
        return;
    }
    for (const QString &id : STYLE_IDS) style_record(*profile, id);
}

void page_text(const QString &text) {
    QVariantMap on = defaults();
    on["inline_diagram_links_as_text"] = true;
    for (const QString &line : text.split(u'\n')) {
        const LineStyle style = paragraph_style(line);
        if (!STYLE_IDS.contains(style.style) || style.prefix_length < 0 || style.prefix_length > line.size())
            std::abort();
        inline_links_as_text(on, line);
    }
    const QString styled = assign_diagram_styles(text);
    if (styled.count(u'\n') != text.count(u'\n')) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    stored_profile(bytes);
    page_text(QString::fromUtf8(bytes));
    return 0;
}
