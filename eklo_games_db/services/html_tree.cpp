#include "eklo_games_db/services/html_tree.h"

#include <QRegularExpression>
#include <QSet>

#include <gumbo.h>

#include <vector>

namespace eklo::games::html {

namespace {

const GumboVector *child_nodes(Node node) {
    if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    return nullptr;
}

bool is_named(Node node, const QString &tag) {
    return node->type == GUMBO_NODE_ELEMENT && QString::fromUtf8(gumbo_normalized_tagname(node->v.element.tag)) == tag;
}

// Pre-order walk of the nodes under `root`.
void walk(Node root, const std::function<void(Node)> &visit) {
    std::vector<Node> stack;
    const auto push_children = [&stack](Node node) {
        const GumboVector *kids = child_nodes(node);
        if (kids == nullptr) return;
        for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<Node>(kids->data[i - 1]));
    };
    push_children(root);
    while (!stack.empty()) {
        Node node = stack.back();
        stack.pop_back();
        visit(node);
        push_children(node);
    }
}

// The parser's work grows with the square of the nesting depth; tags opened beyond this depth
// (and their closing tags) are dropped before parsing, their text kept.
constexpr int MAX_DEPTH = 1000;

QString flattened_beyond_depth(const QString &html) {
    static const QRegularExpression tag(QStringLiteral(R"(<(/?)([A-Za-z][A-Za-z0-9]*)\b[^>]*?(/?)>)"));
    static const QSet<QString> empty_elements = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                 "input", "link", "meta", "param", "source", "track", "wbr"};
    int depth = 0;
    bool too_deep = false;
    QList<QRegularExpressionMatch> tags;
    for (QRegularExpressionMatchIterator it = tag.globalMatch(html); it.hasNext();) {
        QRegularExpressionMatch m = it.next();
        if (!m.captured(3).isEmpty() || empty_elements.contains(m.captured(2).toLower())) continue;
        depth += m.captured(1).isEmpty() ? 1 : -1;
        too_deep = too_deep || depth > MAX_DEPTH;
        tags.append(std::move(m));
    }
    if (!too_deep) return html;
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    depth = 0;
    for (const QRegularExpressionMatch &m : tags) {
        const bool opening = m.captured(1).isEmpty();
        if (opening) ++depth;
        const bool keep = depth <= MAX_DEPTH;
        if (!opening) --depth;
        out += QStringView(html).mid(at, m.capturedStart() - at);
        if (keep) out += m.captured(0);
        at = m.capturedEnd();
    }
    out += QStringView(html).mid(at);
    return out;
}

} // namespace

Document::Document(const QString &html) : utf8_(flattened_beyond_depth(html).toUtf8()) {
    GumboOptions options = kGumboDefaultOptions;
    output_ = gumbo_parse_with_options(&options, utf8_.constData(), static_cast<size_t>(utf8_.size()));
}

Document::~Document() {
    if (output_ != nullptr) gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

QList<Node> Document::elements(const QString &tag) const {
    if (output_ == nullptr) return {};
    return descendants(output_->document, tag);
}

QList<Node> descendants(Node node, const QString &tag) {
    QList<Node> found;
    walk(node, [&](Node n) {
        if (is_named(n, tag)) found.append(n);
    });
    return found;
}

QList<Node> children(Node node, const QStringList &tags) {
    QList<Node> found;
    const GumboVector *kids = child_nodes(node);
    if (kids == nullptr) return found;
    for (unsigned i = 0; i < kids->length; ++i) {
        Node kid = static_cast<Node>(kids->data[i]);
        if (kid->type == GUMBO_NODE_ELEMENT &&
            tags.contains(QString::fromUtf8(gumbo_normalized_tagname(kid->v.element.tag))))
            found.append(kid);
    }
    return found;
}

QString attribute(Node node, const char *name) {
    if (node->type != GUMBO_NODE_ELEMENT) return {};
    const GumboAttribute *attr = gumbo_get_attribute(&node->v.element.attributes, name);
    return attr == nullptr ? QString() : QString::fromUtf8(attr->value);
}

QString text(Node node) {
    QStringList pieces;
    walk(node, [&](Node n) {
        if (n->type != GUMBO_NODE_TEXT && n->type != GUMBO_NODE_WHITESPACE && n->type != GUMBO_NODE_CDATA) return;
        const QString piece = QString::fromUtf8(n->v.text.text).trimmed();
        if (!piece.isEmpty()) pieces.append(piece);
    });
    return pieces.join(u' ');
}

} // namespace eklo::games::html
