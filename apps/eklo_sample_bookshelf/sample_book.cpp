/*
 * Reads a book's folder into one SampleBook value: "book.json" gives the fields, pages and
 * contents, and the SGF files are read as page links first name them. Links hold a diagram's key
 * rather than the diagram, so diagram() resolves them later. Absent plain fields take defaults,
 * while unparsable JSON, a picture without four numbers or a link to an undeclared diagram throws
 * ValueError.
 */
#include "sample_book.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::sample {

// A linear search by key. The reference points into this book's list, so it holds only while the
// book lives and the list is unchanged.
const SampleDiagram &SampleBook::diagram(const QString &key) const {
    for (const SampleDiagram &d : diagrams)
        if (d.key == key) return d;
    throw core::KeyError("Unknown diagram: " + key);
}

SampleBook load_sample_book(const QString &folder) {
    const QDir dir(folder);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(core::read_file_bytes(dir.filePath("book.json")), &error);
    if (error.error != QJsonParseError::NoError) throw core::ValueError("book.json: " + error.errorString());
    const QJsonObject root = doc.object();
    SampleBook book;
    // The value in brackets stands in for a missing field and also for one of the wrong JSON type.
    book.book_id = root.value("book_id").toInt(1);
    book.book_name = root.value("book_name").toString();
    book.primary_language = root.value("primary_language").toString("en");
    book.diagrams_language = root.value("diagrams_language").toString("en");
    book.publisher = root.value("publisher").toString();
    book.year = root.value("year").toInt();
    book.pdf_file = root.value("pdf_file").toString();
    book.password = root.value("password").toString();
    const QJsonObject translations = root.value("translations").toObject();
    for (const QString &lang : translations.keys()) {
        const QJsonObject t = translations.value(lang).toObject();
        book.translations.insert(lang, {t.value("title").toString(), t.value("author").toString()});
    }
    const QJsonObject diagrams = root.value("diagrams").toObject();
    int number = 0;
    for (const QJsonValue &p : root.value("pages").toArray()) {
        const QJsonObject page = p.toObject();
        SamplePage sp;
        // Page numbers come from the order in the array, starting at 1.
        sp.number = ++number;
        // A language the page lacks gets no entry, which differs from an entry with empty text.
        for (const QString &lang : SAMPLE_LANGUAGES)
            if (page.contains(lang)) sp.texts.insert(lang, page.value(lang).toString());
        for (const QJsonValue &r : page.value("pictures").toArray()) {
            const QJsonArray rect = r.toArray();
            if (rect.size() != 4) throw core::ValueError("book.json: a picture needs x0, y0, x1, y1");
            // The four numbers are two corners, not a corner and a size: 40, 100, 140, 180 is 100
            // wide and 80 high.
            sp.pictures.append(QRectF(QPointF(rect[0].toDouble(), rect[1].toDouble()),
                                      QPointF(rect[2].toDouble(), rect[3].toDouble())));
        }
        for (const QJsonValue &l : page.value("diagrams").toArray()) {
            const QJsonObject link = l.toObject();
            SampleLink sl{link.value("key").toString(), link.value("n_var").toInt(), std::nullopt};
            if (!diagrams.contains(sl.diagram_key))
                throw core::ValueError("book.json: unknown diagram " + sl.diagram_key);
            const QJsonArray range = link.value("range").toArray();
            // With another length, or no range at all, the link keeps nullopt and the whole board
            // is drawn.
            if (range.size() == 4)
                sl.range = std::array<int, 4>{range[0].toInt(), range[1].toInt(), range[2].toInt(), range[3].toInt()};
            bool known = false;
            // A diagram linked from several pages is read and stored once. One that no page links
            // to is never read.
            for (const SampleDiagram &d : book.diagrams) known = known || d.key == sl.diagram_key;
            if (!known) {
                const QJsonObject d = diagrams.value(sl.diagram_key).toObject();
                const QString sgf = QString::fromUtf8(
                    core::read_file_bytes(dir.filePath("diagrams/" + d.value("file").toString())));
                // Filled by position, so the order must follow the fields of SampleDiagram.
                book.diagrams.append({sl.diagram_key, d.value("name").toString(), sgf.trimmed(),
                                      d.value("board_part").toString(), d.value("type").toString()});
            }
            sp.links.append(sl);
        }
        book.pages.append(sp);
    }
    for (const QJsonValue &c : root.value("contents").toArray()) {
        const QJsonObject entry = c.toObject();
        SampleContentsEntry e{entry.value("page").toInt(), entry.value("level").toInt(1), {}};
        for (const QString &lang : SAMPLE_LANGUAGES)
            if (entry.contains(lang)) e.names.insert(lang, entry.value(lang).toString());
        book.contents.append(e);
    }
    // An empty object still counts as set, and the database writer then stores the default
    // profile; an absent one stores none.
    if (root.value("paragraph_styles").isObject()) book.paragraph_styles = root.value("paragraph_styles").toObject();
    book.presentation = root.value("presentation").toObject();
    return book;
}

} // namespace eklo::sample
