#pragma once
// A parsed XML document as a flat arena of nodes, walked with explicit stacks: documents nested
// 10^5 levels deep are read and dropped without recursion. Entity declarations are refused, so a
// document type cannot expand entities ("billion laughs").
#include <QByteArray>
#include <QString>
#include <QXmlStreamAttributes>

#include <vector>

namespace eklo::knowledge::detail {

struct XmlNode {
    int parent = -1;
    bool is_text = false;
    QString ns;    // namespace URI (elements)
    QString local; // local name (elements)
    QString text;  // character data (text nodes)
    QXmlStreamAttributes attributes;
    std::vector<int> children;
};

class XmlTree {
public:
    // ValueError "Malformed XML in <what>: <parser's message> (line n)".
    XmlTree(const QByteArray &xml, const QString &what);

    int root() const { return root_; } // -1 for a document without an element
    const XmlNode &node(int i) const { return nodes_[static_cast<size_t>(i)]; }
    bool is(int i, const QString &ns, const char *local) const;
    QString attribute(int i, const QString &ns, const char *local) const;

    // Every element below `i` (not `i` itself) in document order.
    std::vector<int> descendants(int i) const;
    // Every element below `i` with this name, in document order.
    std::vector<int> find_all(int i, const QString &ns, const char *local) const;
    // The character data below `i` (or only that inside elements named ns:local when given).
    QString inner_text(int i) const;
    QString text_of(int i, const QString &ns, const char *local) const;

private:
    std::vector<XmlNode> nodes_;
    int root_ = -1;
};

} // namespace eklo::knowledge::detail
