#include "eklo_knowledge/xml_tree.h"

#include "eklo_core/errors.h"

#include <QXmlStreamReader>

namespace eklo::knowledge::detail {

XmlTree::XmlTree(const QByteArray &xml, const QString &what) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(true);
    int current = -1;
    const auto fail = [&](const QString &message) {
        throw core::ValueError(
            QStringLiteral("Malformed XML in %1: %2 (line %3)").arg(what, message).arg(reader.lineNumber()));
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty()) fail(QStringLiteral("entity declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement: {
            XmlNode n;
            n.parent = current;
            n.ns = reader.namespaceUri().toString();
            n.local = reader.name().toString();
            n.attributes = reader.attributes();
            nodes_.push_back(std::move(n));
            const int index = static_cast<int>(nodes_.size() - 1);
            if (current >= 0) nodes_[static_cast<size_t>(current)].children.push_back(index);
            else root_ = index;
            current = index;
            break;
        }
        case QXmlStreamReader::EndElement: current = nodes_[static_cast<size_t>(current)].parent; break;
        case QXmlStreamReader::Characters:
            if (current >= 0) {
                XmlNode t;
                t.parent = current;
                t.is_text = true;
                t.text = reader.text().toString();
                nodes_.push_back(std::move(t));
                nodes_[static_cast<size_t>(current)].children.push_back(static_cast<int>(nodes_.size() - 1));
            }
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("undeclared entity ") + reader.name().toString());
            break;
        default: break;
        }
    }
    if (reader.hasError()) fail(reader.errorString());
}

bool XmlTree::is(int i, const QString &ns, const char *local) const {
    const XmlNode &n = node(i);
    return !n.is_text && n.local == QLatin1String(local) && n.ns == ns;
}

QString XmlTree::attribute(int i, const QString &ns, const char *local) const {
    return node(i).attributes.value(ns, QLatin1String(local)).toString();
}

std::vector<int> XmlTree::descendants(int i) const {
    std::vector<int> out;
    std::vector<int> stack(node(i).children.rbegin(), node(i).children.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        if (node(n).is_text) continue;
        out.push_back(n);
        const auto &kids = node(n).children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

std::vector<int> XmlTree::find_all(int i, const QString &ns, const char *local) const {
    std::vector<int> out;
    for (int n : descendants(i)) {
        if (is(n, ns, local)) out.push_back(n);
    }
    return out;
}

QString XmlTree::inner_text(int i) const {
    QString out;
    std::vector<int> stack(node(i).children.rbegin(), node(i).children.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        if (node(n).is_text) {
            out += node(n).text;
            continue;
        }
        const auto &kids = node(n).children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return out;
}

QString XmlTree::text_of(int i, const QString &ns, const char *local) const {
    QString out;
    for (int n : find_all(i, ns, local)) out += inner_text(n);
    return out;
}

} // namespace eklo::knowledge::detail
