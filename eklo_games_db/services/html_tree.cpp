#include "eklo_games_db/services/html_tree.h"

#include <QVarLengthArray>

#include <gumbo.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace eklo::games::html {

namespace {

const GumboVector *child_nodes(Node node) {
    if (node->type == GUMBO_NODE_ELEMENT) return &node->v.element.children;
    if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
    return nullptr;
}

// Pre-order walk of the nodes under `root`. The stack starts inline: most walks are of one row
// or one cell, and a heap block for each cost more than the walk.
template <typename Visit>
void walk(Node root, Visit &&visit) {
    QVarLengthArray<Node, 64> stack;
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

// Where `c` is at or after `from`, or -1. Tags are a few characters apart, too close for a
// library search's set-up to pay.
qsizetype find_char(QStringView text, char16_t c, qsizetype from) {
    const char16_t *begin = text.utf16(), *end = begin + text.size();
    const char16_t *hit = std::find(begin + from, end, c);
    return hit == end ? -1 : hit - begin;
}

// The next tag at or after `from`, or nullopt.
std::optional<TagSpan> next_tag(QStringView html, qsizetype from) {
    const qsizetype size = html.size();
    for (qsizetype at = find_char(html, u'<', from); at >= 0; at = find_char(html, u'<', at + 1)) {
        qsizetype i = at + 1;
        const bool closing = i < size && html[i] == u'/';
        if (closing) ++i;
        if (i >= size || !ascii_letter(html[i])) continue;
        const qsizetype name_start = i;
        while (i < size && ascii_alnum(html[i])) ++i;
        if (i < size && html[i] == u'_') continue; // no word boundary after the name
        const qsizetype gt = find_char(html, u'>', i);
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
    // By length first: a compare against every name for each of a large page's tags cost more
    // than the rest of the scan.
    static const std::array<std::vector<std::string_view>, 7> EMPTY_BY_LENGTH = {{
        {},
        {},
        {"br", "hr"},
        {"col", "img", "wbr"},
        {"area", "base", "link", "meta"},
        {"embed", "input", "param", "track"},
        {"source"},
    }};
    if (name.size() >= qsizetype(EMPTY_BY_LENGTH.size())) return false;
    char lower[6];
    for (qsizetype i = 0; i < name.size(); ++i) lower[i] = char(name[i].unicode() | 0x20); // ASCII letters and digits
    const std::string_view key(lower, size_t(name.size()));
    for (std::string_view empty : EMPTY_BY_LENGTH[size_t(name.size())])
        if (key == empty) return true;
    return false;
}

bool opens_or_closes(const TagSpan &tag) { return !tag.self_closing && !is_empty_element(tag.name); }

QString flattened_beyond_depth(const QString &html) {
    int depth = 0;
    bool too_deep = false;
    for (auto tag = next_tag(html, 0); tag && !too_deep; tag = next_tag(html, tag->end)) {
        if (!opens_or_closes(*tag)) continue;
        depth += tag->closing ? -1 : 1;
        too_deep = depth > MAX_DEPTH;
    }
    if (!too_deep) return html;
    QString out;
    out.reserve(html.size());
    qsizetype at = 0;
    depth = 0;
    for (auto tag = next_tag(html, 0); tag; tag = next_tag(html, tag->end)) {
        if (!opens_or_closes(*tag)) continue;
        const bool opening = !tag->closing;
        if (opening) ++depth;
        const bool keep = depth <= MAX_DEPTH;
        if (!opening) --depth;
        out += QStringView(html).mid(at, tag->start - at);
        if (keep) out += QStringView(html).mid(tag->start, tag->end - tag->start);
        at = tag->end;
    }
    out += QStringView(html).mid(at);
    return out;
}

bool html_space(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

// A trimmed piece with each run of HTML white space made one space: markup wrapped over several
// lines (as editors and converters save it) shows, and so reads, as one line. Most pieces hold
// no such run and come back as they are.
QString single_spaced(const QString &piece) {
    const auto needs_joining = [&piece](qsizetype i) {
        return html_space(piece[i].unicode()) && (piece[i] != u' ' || html_space(piece[i + 1].unicode()));
    };
    qsizetype i = 0;
    while (i < piece.size() && !needs_joining(i)) ++i; // a trimmed piece ends in no space
    if (i == piece.size()) return piece;
    QString out = piece.left(i);
    while (i < piece.size()) {
        if (!html_space(piece[i].unicode())) {
            out += piece[i++];
            continue;
        }
        out += u' ';
        while (html_space(piece[i].unicode())) ++i;
    }
    return out;
}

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
    return descendants(output_->document, TagNames({tag}));
}

// A name the parser does not know matches no element, as its normalized name is empty.
TagNames::TagNames(const QStringList &names) {
    names_.reserve(size_t(names.size()));
    for (const QString &name : names) {
        QByteArray utf8 = name.toUtf8();
        const GumboTag tag = gumbo_tag_enum(utf8.constData());
        names_.push_back({std::move(utf8), int(tag)});
    }
}

bool TagNames::names(Node node) const {
    if (node->type != GUMBO_NODE_ELEMENT) return false;
    const GumboTag tag = node->v.element.tag;
    return std::any_of(names_.begin(), names_.end(), [tag](const Name &name) {
        if (name.tag != GUMBO_TAG_UNKNOWN) return GumboTag(name.tag) == tag;
        return name.utf8 == gumbo_normalized_tagname(tag);
    });
}

QList<Node> descendants(Node node, const QString &tag) { return descendants(node, TagNames({tag})); }

QList<Node> descendants(Node node, const TagNames &tags) {
    QList<Node> found;
    walk(node, [&](Node n) {
        if (tags.names(n)) found.append(n);
    });
    return found;
}

Node first_descendant(Node node, const TagNames &tags, const std::function<bool(Node)> &accept) {
    Node found = nullptr;
    walk(node, [&](Node n) {
        if (found == nullptr && tags.names(n) && accept(n)) found = n;
    });
    return found;
}

QList<Node> children(Node node, const QStringList &tags) { return children(node, TagNames(tags)); }

QList<Node> children(Node node, const TagNames &tags) {
    QList<Node> found;
    const GumboVector *kids = child_nodes(node);
    if (kids == nullptr) return found;
    found.reserve(kids->length);
    for (unsigned i = 0; i < kids->length; ++i) {
        Node kid = static_cast<Node>(kids->data[i]);
        if (tags.names(kid)) found.append(kid);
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
        QString piece = single_spaced(QString::fromUtf8(n->v.text.text).trimmed());
        if (piece.isEmpty()) return;
        if (out.isEmpty()) {
            out = std::move(piece);
            return;
        }
        out += u' ';
        out += piece;
    });
    return out;
}

} // namespace eklo::games::html
