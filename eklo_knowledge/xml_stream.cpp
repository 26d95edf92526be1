#include "eklo_knowledge/xml_stream.h"

#include "eklo_knowledge/document_extraction.h"

#include "eklo_core/errors.h"

namespace eklo::knowledge::detail {

XmlStream::XmlStream(const QByteArray &xml, QString what) : reader_(xml), what_(std::move(what)) {
    reader_.setNamespaceProcessing(true);
}

void XmlStream::fail(const QString &message) const {
    throw core::ValueError(
        QStringLiteral("Malformed XML in %1: %2 (line %3)").arg(what_, message).arg(reader_.lineNumber()));
}

bool XmlStream::next() {
    while (!reader_.atEnd()) {
        type_ = reader_.readNext();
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
            if (open_ > 0) return true;
            break;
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
