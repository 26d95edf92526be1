#include "eklo_knowledge/xml_stream.h"

#include "eklo_knowledge/document_extraction.h"

#include "eklo_core/errors.h"

namespace eklo::knowledge::detail {

namespace {
// Handed over a chunk at a time, the document is decoded a chunk at a time too: whole, its text
// would be held a second time, twice as wide.
constexpr qsizetype CHUNK = 256 * 1024;
} // namespace

XmlStream::XmlStream(const QByteArray &xml, QString what, TextBudget *budget)
    : xml_(xml), what_(std::move(what)), budget_(budget) {
    reader_.setNamespaceProcessing(true);
}

void XmlStream::fail(const QString &message) const {
    throw DocumentRefused(
        QStringLiteral("Malformed XML in %1: %2 (line %3)").arg(what_, message).arg(reader_.lineNumber()));
}

bool XmlStream::next() {
    for (;;) {
        type_ = reader_.readNext();
        if (type_ == QXmlStreamReader::Invalid && reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError &&
            fed_ < xml_.size()) {
            const qsizetype n = std::min(CHUNK, xml_.size() - fed_);
            if (budget_ && budget_->run_limit > 0) {
                // Characters are counted by their first bytes; a reference counts as its letters.
                for (const char c : QByteArrayView(xml_).sliced(fed_, n)) {
                    if (c == '<') run_ = 0;
                    else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++run_ > budget_->run_limit)
                        throw DocumentRefused(QStringLiteral("%1 has a block of more than %2 characters")
                                                  .arg(budget_->document)
                                                  .arg(budget_->run_limit));
                }
            }
            reader_.addData(xml_.sliced(fed_, n));
            fed_ += n;
            continue;
        }
        if (type_ == QXmlStreamReader::Invalid || type_ == QXmlStreamReader::EndDocument) break;
        switch (type_) {
        case QXmlStreamReader::DTD:
            if (!reader_.entityDeclarations().isEmpty()) fail(QStringLiteral("entity declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement:
            depth_ = ++open_;
            if (depth_ > MAX_DEPTH)
                throw DocumentRefused(
                    QStringLiteral("XML in %1 is nested deeper than %2 elements").arg(what_).arg(MAX_DEPTH));
            return true;
        case QXmlStreamReader::EndElement: depth_ = open_--; return true;
        case QXmlStreamReader::Characters:
            if (open_ == 0) break;
            if (budget_ && (budget_->left -= reader_.text().size()) < 0)
                throw DocumentRefused(QStringLiteral("The text of %1 is longer than %2 characters")
                                          .arg(budget_->document)
                                          .arg(budget_->limit));
            return true;
        case QXmlStreamReader::EntityReference: fail(QStringLiteral("undeclared entity ") + reader_.name().toString());
        default: break;
        }
    }
    if (reader_.hasError()) fail(reader_.errorString());
    type_ = QXmlStreamReader::NoToken;
    return false;
}

QString XmlStream::attribute(const QString &ns, const char *local) const {
    return reader_.attributes().value(ns, QLatin1String(local)).toString();
}

} // namespace eklo::knowledge::detail
