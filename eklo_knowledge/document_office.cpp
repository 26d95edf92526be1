// The DOCX and ODT readers.
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/xml_tree.h"
#include "eklo_knowledge/zip_package.h"

#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::knowledge::detail {

namespace {

const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString R = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString V = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString REL = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");

const QString TEXT = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString TABLE = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString DRAW = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString XLINK = QStringLiteral("http://www.w3.org/1999/xlink");
const QString OFFICE = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");

QString last_component(const QString &member) { return member.section(u'/', -1); }

DocumentBlock text_block(const QString &kind, const QString &text, std::optional<int> level = std::nullopt,
                         QJsonObject metadata = {}) {
    DocumentBlock b;
    b.kind = kind;
    b.text = text;
    b.level = level;
    b.metadata = std::move(metadata);
    return b;
}

QString collapse(const QString &text) { return text.simplified(); }

} // namespace

QList<DocumentBlock> read_docx(const QString &path, const ExtractionLimits &limits) {
    static const QRegularExpression heading_style(QStringLiteral("(?:heading|заголовок)\\s*([1-6])"),
                                                  QRegularExpression::CaseInsensitiveOption |
                                                      QRegularExpression::UseUnicodePropertiesOption);
    const ZipPackage package(path, limits);
    const XmlTree doc(package.member(QStringLiteral("word/document.xml")), QStringLiteral("word/document.xml"));

    QHash<QString, QString> relationships;
    if (package.contains(QStringLiteral("word/_rels/document.xml.rels"))) {
        const XmlTree rels(package.member(QStringLiteral("word/_rels/document.xml.rels")),
                           QStringLiteral("word/_rels/document.xml.rels"));
        if (rels.root() >= 0) {
            for (int r : rels.find_all(rels.root(), REL, "Relationship")) {
                const QString id = rels.node(r).attributes.value(QStringLiteral("Id")).toString();
                const QString target = rels.node(r).attributes.value(QStringLiteral("Target")).toString();
                if (id.isEmpty() || target.isEmpty() || target.startsWith(QStringLiteral("http:")) ||
                    target.startsWith(QStringLiteral("https:")))
                    continue;
                relationships.insert(id, QStringLiteral("word/") + target);
            }
        }
    }

    QList<DocumentBlock> blocks;
    if (doc.root() < 0) return blocks;
    int body = -1;
    for (int child : doc.node(doc.root()).children) {
        if (doc.is(child, W, "body")) {
            body = child;
            break;
        }
    }
    if (body < 0) {
        const auto found = doc.find_all(doc.root(), W, "body");
        if (found.empty()) return blocks;
        body = found.front();
    }
    for (int child : doc.node(body).children) {
        if (doc.node(child).is_text) continue;
        if (doc.is(child, W, "tbl")) {
            QStringList lines;
            for (int row : doc.find_all(child, W, "tr")) {
                QStringList cells;
                for (int cell : doc.node(row).children) {
                    if (doc.is(cell, W, "tc")) cells << doc.text_of(cell, W, "t").trimmed();
                }
                const QString line = cells.join(u'\t');
                if (!line.trimmed().isEmpty()) lines << line;
            }
            const QString table = lines.join(u'\n');
            if (!table.isEmpty()) blocks << text_block(QStringLiteral("table"), table);
        } else {
            const QString text = doc.text_of(child, W, "t").trimmed();
            if (!text.isEmpty()) {
                const auto styles = doc.find_all(child, W, "pStyle");
                const QString style = styles.empty() ? QString() : doc.attribute(styles.front(), W, "val");
                const auto m = heading_style.match(style);
                if (m.hasMatch())
                    blocks << text_block(QStringLiteral("heading"), text, m.captured(1).toInt(),
                                         {{"word_style", style}});
                else blocks << text_block(QStringLiteral("paragraph"), text, std::nullopt, {{"word_style", style}});
            }
        }
        QStringList ids;
        for (int blip : doc.find_all(child, A, "blip")) ids << doc.attribute(blip, R, "embed");
        for (int data : doc.find_all(child, V, "imagedata")) ids << doc.attribute(data, R, "id");
        for (const QString &id : ids) {
            if (id.isEmpty()) continue;
            const QString member = relationships.value(id);
            if (member.isEmpty() || !package.contains(member)) continue;
            blocks << diagram_block({}, last_component(member), package.member(member), {{"relationship_id", id}});
        }
    }
    return blocks;
}

QList<DocumentBlock> read_odt(const QString &path, const ExtractionLimits &limits) {
    const ZipPackage package(path, limits);
    const XmlTree doc(package.member(QStringLiteral("content.xml")), QStringLiteral("content.xml"));
    QList<DocumentBlock> blocks;
    if (doc.root() < 0) return blocks;
    int text_body = -1;
    for (int body : doc.find_all(doc.root(), OFFICE, "body")) {
        const auto texts = doc.find_all(body, OFFICE, "text");
        if (!texts.empty()) {
            text_body = texts.front();
            break;
        }
    }
    if (text_body < 0) return blocks;

    const auto pictures = [&](int element) {
        for (int image : doc.find_all(element, DRAW, "image")) {
            const QString link = doc.attribute(image, XLINK, "href");
            if (link.isEmpty() || !package.contains(link)) continue;
            blocks << diagram_block({}, last_component(link), package.member(link), {{"original_reference", link}});
        }
    };
    std::vector<int> stack(doc.node(text_body).children.rbegin(), doc.node(text_body).children.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        if (doc.node(n).is_text) continue;
        if (doc.is(n, TABLE, "table")) {
            QStringList lines;
            for (int row : doc.find_all(n, TABLE, "table-row")) {
                QStringList cells;
                for (int cell : doc.node(row).children) {
                    if (doc.is(cell, TABLE, "table-cell")) cells << collapse(doc.inner_text(cell));
                }
                const QString line = cells.join(u'\t');
                if (!line.trimmed().isEmpty()) lines << line;
            }
            const QString table = lines.join(u'\n');
            if (!table.isEmpty()) blocks << text_block(QStringLiteral("table"), table);
            pictures(n);
        } else if (doc.is(n, TEXT, "h") || doc.is(n, TEXT, "p")) {
            const QString text = collapse(doc.inner_text(n));
            if (!text.isEmpty()) {
                if (doc.is(n, TEXT, "h")) {
                    const QString level_text = doc.attribute(n, TEXT, "outline-level");
                    int level = 1;
                    if (!level_text.isEmpty()) {
                        bool ok = false;
                        level = level_text.trimmed().toInt(&ok);
                        if (!ok) throw core::ValueError(QStringLiteral("Invalid outline level: ") + level_text);
                    }
                    blocks << text_block(QStringLiteral("heading"), text, level);
                } else {
                    blocks << text_block(QStringLiteral("paragraph"), text);
                }
            }
            pictures(n);
        } else {
            const auto &kids = doc.node(n).children;
            stack.insert(stack.end(), kids.rbegin(), kids.rend());
        }
    }
    return blocks;
}

} // namespace eklo::knowledge::detail
