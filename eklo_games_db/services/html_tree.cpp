#include "eklo_games_db/services/html_tree.h"

#include <gumbo.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace eklo::games::html {

namespace {

const GumboVector *child_nodes(Node node) {
    if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    return nullptr;
}

// A tag name as the parser's tag, compared as a number; a name the parser does not know matches
// no element, as its normalized name is empty.
struct TagName {
    explicit TagName(const QString &name) : utf8(name.toUtf8()), tag(gumbo_tag_enum(utf8.constData())) {}
    bool names(Node node) const {
        if (node->type != GUMBO_NODE_ELEMENT) return false;
        if (tag != GUMBO_TAG_UNKNOWN) return node->v.element.tag == tag;
        return utf8 == gumbo_normalized_tagname(node->v.element.tag);
    }
    QByteArray utf8;
    GumboTag tag;
};

// Pre-order walk of the nodes under `root`.
template <typename Visit>
void walk(Node root, Visit &&visit) {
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

bool ascii_letter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool ascii_alnum(QChar c) { return ascii_letter(c) || (c >= u'0' && c <= u'9'); }

// One tag as the pattern <(/?)([A-Za-z][A-Za-z0-9]*)\b[^>]*?(/?)> finds it, scanned by hand: the
// pattern's match objects cost more than the parse itself on a large page.
struct TagSpan {
    qsizetype start = 0, end = 0; // from '<' to past '>'
    bool closing = false;
    bool self_closing = false;
    QStringView name;
};

// The next tag at or after `from`, or nullopt.
std::optional<TagSpan> next_tag(QStringView html, qsizetype from) {
    const qsizetype size = html.size();
    for (qsizetype at = html.indexOf(u'<', from); at >= 0; at = html.indexOf(u'<', at + 1)) {
        qsizetype i = at + 1;
        const bool closing = i < size && html[i] == u'/';
        if (closing) ++i;
        if (i >= size || !ascii_letter(html[i])) continue;
        const qsizetype name_start = i;
        while (i < size && ascii_alnum(html[i])) ++i;
        if (i < size && html[i] == u'_') continue; // no word boundary after the name
        const qsizetype gt = html.indexOf(u'>', i);
        if (gt < 0) return std::nullopt;
        TagSpan tag;
        tag.start = at;
        tag.end = gt + 1;
        tag.closing = closing;
        tag.self_closing = gt > i && html[gt - 1] == u'/';
        tag.name = html.mid(name_start, i - name_start);
        return tag;
    }
    return std::nullopt;
}

bool is_empty_element(QStringView name) {
    static const char *const EMPTY[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                        "input", "link", "meta", "param", "source", "track", "wbr"};
    if (name.size() > 6) return false;
    char lower[7] = {};
    for (qsizetype i = 0; i < name.size(); ++i) lower[i] = char(name[i].unicode() | 0x20); // ASCII letters and digits
    for (const char *empty : EMPTY)
        if (std::strcmp(lower, empty) == 0) return true;
    return false;
}

QString flattened_beyond_depth(const QString &html) {
    std::vector<TagSpan> tags;
    int depth = 0;
    bool too_deep = false;
    for (auto tag = next_tag(html, 0); tag; tag = next_tag(html, tag->end)) {
        if (tag->self_closing || is_empty_element(tag->name)) continue;
        depth += tag->closing ? -1 : 1;
        too_deep = too_deep || depth > MAX_DEPTH;
        tags.push_back(*tag);
    }
    if (!too_deep) return html;
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    depth = 0;
    for (const TagSpan &tag : tags) {
        const bool opening = !tag.closing;
        if (opening) ++depth;
        const bool keep = depth <= MAX_DEPTH;
        if (!opening) --depth;
        out += QStringView(html).mid(at, tag.start - at);
        if (keep) out += QStringView(html).mid(tag.start, tag.end - tag.start);
        at = tag.end;
    }
    out += QStringView(html).mid(at);
    return out;
}

bool html_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

} // namespace

// The parser makes and frees many small blocks; they all live as long as the document, so they
// come from large blocks freed together, and the tree is never walked to be freed.
class Document::Arena {
public:
    static void *allocate(void *arena, size_t size) { return static_cast<Arena *>(arena)->take(size); }
    static void release(void *, void *) {}

private:
    static constexpr size_t BLOCK = size_t(1) << 20;
    void *take(size_t size) {
        size = (size + 15) & ~size_t(15);
        if (size > BLOCK / 4) return blocks_.emplace_back(new char[size]).get();
        if (size > left_) {
            next_ = blocks_.emplace_back(new char[BLOCK]).get();
            left_ = BLOCK;
        }
        void *out = next_;
        next_ += size;
        left_ -= size;
        return out;
    }
    std::vector<std::unique_ptr<char[]>> blocks_;
    char *next_ = nullptr;
    size_t left_ = 0;
};

Document::Document(const QString &html)
    : utf8_(flattened_beyond_depth(html).toUtf8()), arena_(std::make_unique<Arena>()) {
    GumboOptions options = kGumboDefaultOptions;
    options.allocator = &Arena::allocate;
    options.deallocator = &Arena::release;
    options.userdata = arena_.get();
    options.max_errors = 0; // the parse errors are never read; the tree is the same without them
    output_ = gumbo_parse_with_options(&options, utf8_.constData(), static_cast<size_t>(utf8_.size()));
}

Document::~Document() = default;

QList<Node> Document::elements(const QString &tag) const {
    if (output_ == nullptr) return {};
    return descendants(output_->document, tag);
}

QList<Node> descendants(Node node, const QString &tag) {
    const TagName name(tag);
    QList<Node> found;
    walk(node, [&](Node n) {
        if (name.names(n)) found.append(n);
    });
    return found;
}

QList<Node> children(Node node, const QStringList &tags) {
    QList<Node> found;
    const GumboVector *kids = child_nodes(node);
    if (kids == nullptr) return found;
    std::vector<TagName> names;
    names.reserve(size_t(tags.size()));
    for (const QString &tag : tags) names.emplace_back(tag);
    for (unsigned i = 0; i < kids->length; ++i) {
        Node kid = static_cast<Node>(kids->data[i]);
        if (std::any_of(names.begin(), names.end(), [kid](const TagName &name) { return name.names(kid); }))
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
    QString out;
    walk(node, [&](Node n) {
        if (n->type != GUMBO_NODE_TEXT && n->type != GUMBO_NODE_WHITESPACE && n->type != GUMBO_NODE_CDATA) return;
        const QString piece = QString::fromUtf8(n->v.text.text);
        const QStringView trimmed = QStringView(piece).trimmed();
        if (trimmed.isEmpty()) return;
        if (!out.isEmpty()) out += u' ';
        // Markup wrapped over several lines (as editors and converters save it) shows, and so
        // reads, as one line.
        bool in_space = false;
        for (const QChar c : trimmed) {
            const bool space = html_space(c.unicode());
            if (!space) out += c;
            else if (!in_space) out += u' ';
            in_space = space;
        }
    });
    return out;
}

} // namespace eklo::games::html
