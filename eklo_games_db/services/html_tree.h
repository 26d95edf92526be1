#pragma once
// A parsed HTML document walked without recursion, so that deeply nested markup cannot exhaust
// the stack.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct GumboInternalNode;
struct GumboInternalOutput;

namespace eklo::games::html {

using Node = const GumboInternalNode *;

class Document {
public:
    explicit Document(const QString &html);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Every element named `tag` (lower case) in document order.
    QList<Node> elements(const QString &tag) const;

private:
    class Arena;
    QByteArray utf8_;
    std::unique_ptr<Arena> arena_;
    GumboInternalOutput *output_ = nullptr;
};

// Tag names (lower case) resolved to the parser's tags once, for walks repeated row after row.
class TagNames {
public:
    explicit TagNames(const QStringList &names);
    bool names(Node node) const;

private:
    struct Name {
        QByteArray utf8;
        int tag;
    };
    std::vector<Name> names_;
};

// Elements named `tag` under `node` (not `node` itself), in document order.
QList<Node> descendants(Node node, const QString &tag);
QList<Node> descendants(Node node, const TagNames &tags);
// The first of those elements, in document order, that `accept` takes; nullptr when none.
Node first_descendant(Node node, const TagNames &tags, const std::function<bool(Node)> &accept);
// Direct children named one of `tags`, in their order.
QList<Node> children(Node node, const QStringList &tags);
QList<Node> children(Node node, const TagNames &tags);
QString attribute(Node node, const char *name);
// The text pieces under `node`, each trimmed and with its runs of HTML white space (space, tab,
// line feed, form feed, carriage return) made one space, as a browser shows them; the empty
// pieces left out, the others joined by single spaces.
QString text(Node node);

} // namespace eklo::games::html
