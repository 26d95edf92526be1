// The DOCX and ODT readers. Both read their XML as a stream and keep only the text of the block
// being read, so a package of a million empty paragraphs or elements nested 10^5 deep costs no
// more memory than its text.
#include "eklo_knowledge/document_readers.h"
#include "eklo_knowledge/xml_stream.h"
#include "eklo_knowledge/zip_package.h"

#include "eklo_core/errors.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <optional>

namespace eklo::knowledge::detail {

namespace {

const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString R = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString V = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString REL = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
const QString MC = QStringLiteral("http://schemas.openxmlformats.org/markup-compatibility/2006");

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

// The rows of a table being read, in the order they start: a nested table's rows come after the
// row that holds them starts, and an outer cell's text holds the nested table's text too.
class TableText {
public:
    void start_row() {
        rows_.emplace_back();
        open_rows_.push_back(rows_.size() - 1);
    }
    void end_row() {
        if (!open_rows_.empty()) open_rows_.pop_back();
    }
    void start_cell() {
        if (!open_rows_.empty()) cells_.push_back({open_rows_.back(), QString()});
    }
    void end_cell(bool collapse_text) {
        if (cells_.empty()) return;
        auto [row, text] = std::move(cells_.back());
        cells_.pop_back();
        rows_[row] << (collapse_text ? collapse(text) : text.trimmed());
    }
    bool in_cell() const { return !cells_.empty(); }
    // The size of the table's text so far, its open cells included.
    qsizetype add(QStringView text) {
        for (auto &cell : cells_) cell.second += text;
        size_ += text.size() * qsizetype(cells_.size());
        return size_;
    }
    QString text() const {
        QStringList lines;
        for (const QStringList &cells : rows_) {
            const QString line = cells.join(u'\t');
            if (!line.trimmed().isEmpty()) lines << line;
        }
        return lines.join(u'\n');
    }

private:
    std::vector<QStringList> rows_;
    std::vector<size_t> open_rows_;
    std::vector<std::pair<size_t, QString>> cells_;
    qsizetype size_ = 0;
};

// ---- DOCX ----

QHash<QString, QString> docx_relationships(ZipPackage &package) {
    QHash<QString, QString> relationships;
    const QString rels = QStringLiteral("word/_rels/document.xml.rels");
    if (!package.contains(rels)) return relationships;
    XmlStream xml(package.take(rels), rels);
    while (xml.next()) {
        if (!xml.is_start(REL, "Relationship")) continue;
        const QString id = xml.attribute(QString(), "Id");
        const QString target = xml.attribute(QString(), "Target");
        if (id.isEmpty() || target.isEmpty() || target.startsWith(QStringLiteral("http:")) ||
            target.startsWith(QStringLiteral("https:")))
            continue;
        relationships.insert(id, QStringLiteral("word/") + target);
    }
    return relationships;
}

// One part of WordprocessingML (the document body, or the footnotes or endnotes) as blocks.
// Every paragraph or table at the part's top level (content controls and custom XML are looked
// through) is one block: a paragraph's text is its text runs with tabs, breaks and non-breaking
// hyphens, the paragraphs of its text boxes are blocks of their own after it, and the fallback
// copy of a drawing (for readers without drawings) is not read a second time.
class DocxPart {
public:
    DocxPart(ZipPackage &package, const QHash<QString, QString> &relationships, BlockList &blocks)
        : package_(package), relationships_(relationships), blocks_(blocks) {}

    // `top` names the elements whose children are the part's blocks (body, footnote, endnote).
    void read(const QString &member, const QStringList &top) {
        static const QRegularExpression separator_type(QStringLiteral("^(separator|continuationSeparator|"
                                                                      "continuationNotice)$"));
        XmlStream xml(package_.take(member), member, &package_.text_budget());
        int skip_from = -1;  // depth of a fallback or separator being skipped
        int block_from = -1; // depth of the block being read
        std::vector<int> containers;
        bool in_text = false;
        while (xml.next()) {
            const int depth = xml.depth();
            if (xml.is_end()) {
                if (skip_from >= 0) {
                    if (depth == skip_from) skip_from = -1;
                    continue;
                }
                end(xml, in_text);
                if (depth == block_from) {
                    finish_block();
                    block_from = -1;
                }
                if (!containers.empty() && containers.back() == depth) containers.pop_back();
                continue;
            }
            if (xml.is_characters()) {
                if (skip_from < 0 && in_text && block_from >= 0) add(xml.text());
                continue;
            }
            if (!xml.is_start() || skip_from >= 0) continue;
            // Range marks may stand between paragraphs as well as in them.
            if (xml.is_start(W, "moveFromRangeStart")) moved_away_.insert(xml.attribute(W, "id"));
            else if (xml.is_start(W, "moveFromRangeEnd")) moved_away_.remove(xml.attribute(W, "id"));
            // A tracked move's old place is deleted text, as Word and LibreOffice show it; its new
            // place (moveTo) is read as an insertion is.
            if (xml.is_start(MC, "Fallback") || xml.is_start(W, "moveFrom")) {
                skip_from = depth;
                continue;
            }
            if (block_from < 0) {
                const bool top_here = xml.ns() == W && top.contains(xml.name());
                if (top_here && separator_type.match(xml.attribute(W, "type")).hasMatch()) {
                    skip_from = depth;
                    continue;
                }
                if (top_here || (!containers.empty() && containers.back() == depth - 1 && xml.ns() == W &&
                                 (xml.name() == u"sdt" || xml.name() == u"sdtContent" || xml.name() == u"customXml"))) {
                    containers.push_back(depth);
                    continue;
                }
                if (containers.empty() || containers.back() != depth - 1) continue;
                block_from = depth;
                start_block(xml.is_start(W, "tbl"));
            }
            start(xml, in_text);
        }
    }

private:
    void start_block(bool table) {
        table_ = table ? std::make_unique<TableText>() : nullptr;
        text_.clear();
        style_.reset();
        blips_.clear();
        vml_.clear();
        boxes_.clear();
        box_paragraphs_.clear();
    }

    void add(QStringView text) {
        if (!moved_away_.isEmpty()) return;
        if (table_) blocks_.check_block_size(table_->add(text));
        else if (!box_paragraphs_.empty()) blocks_.check_block_size((box_paragraphs_.back() += text).size());
        else blocks_.check_block_size((text_ += text).size());
    }

    void start(XmlStream &xml, bool &in_text) {
        if (xml.ns() == A && xml.name() == u"blip") blips_ << xml.attribute(R, "embed");
        else if (xml.ns() == V && xml.name() == u"imagedata") vml_ << xml.attribute(R, "id");
        if (xml.ns() != W) return;
        const QStringView name = xml.name();
        if (name == u"t") in_text = true;
        else if (name == u"tab") add(table_ ? QStringLiteral(" ") : QStringLiteral("\t"));
        else if (name == u"br" || name == u"cr") add(table_ ? QStringLiteral(" ") : QStringLiteral("\n"));
        else if (name == u"noBreakHyphen") add(QString(QChar(0x2011)));
        else if (name == u"pStyle" && !style_) style_ = xml.attribute(W, "val");
        else if (name == u"txbxContent") boxes_.push_back(xml.depth());
        else if (name == u"p" && !table_ && !boxes_.empty()) box_paragraphs_.emplace_back();
        else if (table_ && name == u"tr") table_->start_row();
        else if (table_ && name == u"tc") table_->start_cell();
    }

    void end(XmlStream &xml, bool &in_text) {
        if (xml.ns() != W) return;
        const QStringView name = xml.name();
        if (name == u"t") in_text = false;
        else if (name == u"txbxContent" && !boxes_.empty()) boxes_.pop_back();
        else if (name == u"p" && table_) table_->add(QStringLiteral(" "));
        else if (name == u"p" && !box_paragraphs_.empty() && !boxes_.empty()) {
            asides_ << box_paragraphs_.back().trimmed();
            box_paragraphs_.pop_back();
        } else if (table_ && name == u"tc") table_->end_cell(false);
        else if (table_ && name == u"tr") table_->end_row();
    }

    void finish_block() {
        static const QRegularExpression heading_style(QStringLiteral("(?:heading|заголовок)\\s*([1-6])"),
                                                      QRegularExpression::CaseInsensitiveOption |
                                                          QRegularExpression::UseUnicodePropertiesOption);
        if (table_) {
            const QString table = table_->text();
            if (!table.isEmpty()) blocks_ << text_block(QStringLiteral("table"), table);
            table_.reset();
        } else {
            const QString text = text_.trimmed();
            const QString style = style_.value_or(QString());
            if (!text.isEmpty()) {
                const auto m = heading_style.match(style);
                if (m.hasMatch())
                    blocks_ << text_block(QStringLiteral("heading"), text, m.captured(1).toInt(),
                                          style_metadata(style));
                else blocks_ << text_block(QStringLiteral("paragraph"), text, std::nullopt, style_metadata(style));
            }
        }
        for (const QString &aside : std::as_const(asides_))
            if (!aside.isEmpty())
                blocks_ << text_block(QStringLiteral("paragraph"), aside, std::nullopt, style_metadata({}));
        asides_.clear();
        for (const QString &id : blips_ + vml_) {
            if (id.isEmpty()) continue;
            const QString member = relationships_.value(id);
            if (member.isEmpty() || !package_.contains(member)) continue;
            blocks_ << diagram_block({}, last_component(member), package_.member(member), {{"relationship_id", id}});
        }
    }

    // One metadata object per style, shared by its paragraphs: a document of many paragraphs holds
    // a few objects, not one each.
    const QJsonObject &style_metadata(const QString &style) {
        auto it = style_metadata_.find(style);
        if (it == style_metadata_.end()) it = style_metadata_.insert(style, QJsonObject{{"word_style", style}});
        return *it;
    }

    ZipPackage &package_;
    const QHash<QString, QString> &relationships_;
    BlockList &blocks_;
    QHash<QString, QJsonObject> style_metadata_;
    std::unique_ptr<TableText> table_;
    QString text_;
    std::optional<QString> style_;
    QStringList blips_, vml_, asides_;
    std::vector<int> boxes_;
    std::vector<QString> box_paragraphs_;
    // The ids of the open ranges a tracked move took its text from: what they hold is deleted.
    QSet<QString> moved_away_;
};

// ---- ODT ----

// The text body of content.xml read as blocks: headings, paragraphs and tables in document
// order, their pictures after them. Tabs, line breaks and runs of spaces are word breaks; the
// paragraphs of a frame's text box are blocks of their own after the paragraph that anchors it;
// footnote and endnote bodies are paragraphs after the whole body, their citation marks dropped;
// comments and the text of tracked deletions are no text.
class OdtBody {
public:
    OdtBody(ZipPackage &package, BlockList &blocks) : package_(package), blocks_(blocks) {}

    void read() {
        const QString member = QStringLiteral("content.xml");
        XmlStream xml(package_.take(member), member, &package_.text_budget());
        int body_depth = -1; // office:body
        int text_depth = -1; // office:text inside it
        int block_from = -1; // the heading, paragraph or table being read
        int skip_from = -1;  // a comment, citation or tracked change
        while (xml.next()) {
            const int depth = xml.depth();
            if (xml.is_end()) {
                if (skip_from >= 0) {
                    if (depth == skip_from) skip_from = -1;
                    continue;
                }
                if (block_from >= 0) end(xml);
                if (depth == block_from) {
                    finish_block();
                    block_from = -1;
                }
                if (depth == text_depth) break;
                if (depth == body_depth) body_depth = -1;
                continue;
            }
            if (xml.is_characters()) {
                if (skip_from < 0 && block_from >= 0) add(xml.text());
                continue;
            }
            if (!xml.is_start() || skip_from >= 0) continue;
            if (text_depth < 0) {
                if (body_depth < 0 && xml.is_start(OFFICE, "body")) body_depth = depth;
                else if (body_depth >= 0 && xml.is_start(OFFICE, "text")) text_depth = depth;
                continue;
            }
            if (xml.is_start(OFFICE, "annotation") || xml.is_start(TEXT, "note-citation") ||
                xml.is_start(TEXT, "tracked-changes")) {
                skip_from = depth;
                continue;
            }
            if (block_from < 0) {
                const bool table = xml.is_start(TABLE, "table");
                const bool heading = xml.is_start(TEXT, "h");
                if (!table && !heading && !xml.is_start(TEXT, "p")) continue;
                block_from = depth;
                start_block(table, heading, xml);
                continue;
            }
            start(xml);
        }
        for (const QString &note : std::as_const(notes_))
            if (!note.isEmpty()) blocks_ << text_block(QStringLiteral("paragraph"), note);
    }

private:
    void start_block(bool table, bool heading, XmlStream &xml) {
        table_ = table ? std::make_unique<TableText>() : nullptr;
        heading_ = heading;
        text_.clear();
        pictures_.clear();
        nested_.clear();
        level_ = 1;
        if (heading) {
            const QString level_text = xml.attribute(TEXT, "outline-level");
            if (!level_text.isEmpty()) {
                bool ok = false;
                level_ = level_text.trimmed().toInt(&ok);
                if (!ok) throw DocumentRefused(QStringLiteral("Invalid outline level: ") + level_text);
            }
        }
    }

    // Text goes to the innermost paragraph of a note or text box, else to the table's open cells
    // or the block itself.
    void add(QStringView text) {
        if (!nested_.empty() && nested_.back().paragraph)
            blocks_.check_block_size((nested_.back().text += text).size());
        else if (!nested_.empty()) return; // between the paragraphs of a note or text box
        else if (table_) blocks_.check_block_size(table_->add(text));
        else blocks_.check_block_size((text_ += text).size());
    }

    void start(XmlStream &xml) {
        if (xml.ns() == DRAW && xml.name() == u"image") {
            pictures_ << xml.attribute(XLINK, "href");
            return;
        }
        if (xml.ns() == TEXT) {
            const QStringView name = xml.name();
            if (name == u"tab" || name == u"line-break" || name == u"s") add(QStringLiteral(" "));
            else if (name == u"note-body") nested_.push_back({xml.depth(), true, false, {}});
            else if ((name == u"p" || name == u"h") && !nested_.empty() && !nested_.back().paragraph)
                nested_.push_back({xml.depth(), nested_.back().note, true, {}});
            else if ((name == u"p" || name == u"h") && table_) table_->add(QStringLiteral(" "));
            return;
        }
        if (xml.ns() == DRAW && xml.name() == u"text-box" && !table_) {
            nested_.push_back({xml.depth(), false, false, {}});
            return;
        }
        if (table_ && xml.ns() == TABLE) {
            if (xml.name() == u"table-row") table_->start_row();
            else if (xml.name() == u"table-cell") table_->start_cell();
        }
    }

    void end(XmlStream &xml) {
        if (!nested_.empty() && nested_.back().depth == xml.depth()) {
            Nested done = std::move(nested_.back());
            nested_.pop_back();
            if (done.paragraph) (done.note ? notes_ : asides_) << collapse(done.text);
            return;
        }
        if (table_ && xml.ns() == TABLE) {
            if (xml.name() == u"table-cell") table_->end_cell(true);
            else if (xml.name() == u"table-row") table_->end_row();
        }
    }

    void finish_block() {
        if (table_) {
            const QString table = table_->text();
            if (!table.isEmpty()) blocks_ << text_block(QStringLiteral("table"), table);
            table_.reset();
        } else {
            const QString text = collapse(text_);
            if (!text.isEmpty())
                blocks_ << (heading_ ? text_block(QStringLiteral("heading"), text, level_)
                                     : text_block(QStringLiteral("paragraph"), text));
        }
        for (const QString &aside : std::as_const(asides_))
            if (!aside.isEmpty()) blocks_ << text_block(QStringLiteral("paragraph"), aside);
        asides_.clear();
        for (const QString &link : std::as_const(pictures_)) {
            if (link.isEmpty() || !package_.contains(link)) continue;
            blocks_ << diagram_block({}, last_component(link), package_.member(link), {{"original_reference", link}});
        }
    }

    struct Nested {
        int depth = 0;
        bool note = false;      // a note body (else a text box)
        bool paragraph = false; // one of its paragraphs
        QString text;
    };

    ZipPackage &package_;
    BlockList &blocks_;
    std::unique_ptr<TableText> table_;
    bool heading_ = false;
    int level_ = 1;
    QString text_;
    QStringList pictures_, asides_, notes_;
    std::vector<Nested> nested_;
};

} // namespace

QList<DocumentBlock> read_docx(const QString &path, const ExtractionLimits &limits, const QString &name) {
    ZipPackage package(path, limits);
    const QHash<QString, QString> relationships = docx_relationships(package);
    BlockList blocks(limits, name.isEmpty() ? QFileInfo(path).fileName() : name);
    DocxPart(package, relationships, blocks).read(QStringLiteral("word/document.xml"), {QStringLiteral("body")});
    for (const char *notes : {"footnotes", "endnotes"}) {
        const QString member = QStringLiteral("word/%1.xml").arg(QLatin1String(notes));
        if (!package.contains(member)) continue;
        DocxPart(package, relationships, blocks).read(member, {QStringLiteral("footnote"), QStringLiteral("endnote")});
    }
    return blocks.take();
}

QList<DocumentBlock> read_odt(const QString &path, const ExtractionLimits &limits) {
    ZipPackage package(path, limits);
    BlockList blocks(limits, QFileInfo(path).fileName());
    OdtBody(package, blocks).read();
    return blocks.take();
}

} // namespace eklo::knowledge::detail
