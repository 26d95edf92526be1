/*
 * Keeps book layouts by id and manages the user's page templates, which are JSON files in a folder
 * of their own. A catalog is built in two steps: the built-in layout files are registered first,
 * then each user template is merged into the layout it names, which must already be there. Saving,
 * importing, exporting and deleting work on the files alone, so a catalog that is already built
 * does not change until the templates are loaded into it again.
 */
#include "eklo_book/layouts/layout_catalog.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

#ifndef EKLO_LAYOUT_TEMPLATES_SOURCE_DIR
#define EKLO_LAYOUT_TEMPLATES_SOURCE_DIR ""
#endif

namespace eklo::book::layouts {

using core::ValueError;

namespace {

// Makes an id usable as part of a file name. Each run of other characters becomes one underscore,
// then dots and underscores are cut from both ends: "My Layout/2" gives "My_Layout_2" and "../x"
// gives "x". If nothing is left, the name is "template".
QString safe_part(const QString &text) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.\\-]+"));
    QString out = text.trimmed();
    out.replace(unsafe, QStringLiteral("_"));
    qsizetype start = 0, end = out.size();
    while (start < end && (out[start] == u'.' || out[start] == u'_')) ++start;
    while (end > start && (out[end - 1] == u'.' || out[end - 1] == u'_')) --end;
    out = out.mid(start, end - start);
    return out.isEmpty() ? QStringLiteral("template") : out;
}

QJsonObject read_object(const QString &path) {
    const QByteArray bytes = core::read_file_bytes(path);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) throw ValueError(error.errorString());
    if (!doc.isObject()) throw ValueError(QStringLiteral("JSON root is not an object"));
    return doc.object();
}

// A folder that does not exist counts as empty. Sorting by name fixes the load order, which
// matters when two user files carry the same template id.
QStringList json_files(const QString &folder) {
    QStringList out;
    const QDir dir(folder);
    if (!dir.exists()) return out;
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QByteArray template_file_text(const QString &layout_id, const PageTemplate &t, const QJsonObject &styles) {
    return core::OrderedJson::make_object({{"format", USER_PAGE_TEMPLATE_FORMAT},
                                           {"layout_id", layout_id},
                                           {"page_template", t.to_ordered()},
                                           {"styles", styles}})
               .to_text() +
           "\n";
}

// Writes through a unique temporary file beside the target, renamed over it when complete.
void put_in_place(const QString &target, const QByteArray &bytes) {
    const QFileInfo info(target);
    // Placed in the target's own folder, so that the rename stays within one file system.
    QTemporaryFile temp(info.dir().filePath(info.completeBaseName() + QStringLiteral(".XXXXXX.tmp")));
    if (!temp.open()) throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(target, temp.errorString()));
    // The write may only fill a buffer; the flush brings out a disk error while the old target is
    // still untouched.
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(target, temp.errorString()));
    // Closed before the rename because Windows does not normally let an open file be renamed.
    temp.close();
    core::replace_file(temp.fileName(), target);
    // Comes last on purpose: if replace_file throws, the destructor still removes the temporary
    // file.
    temp.setAutoRemove(false);
}

} // namespace

LayoutCatalog::LayoutCatalog(const std::vector<LayoutDefinition> &definitions) {
    for (const LayoutDefinition &d : definitions) register_definition(d);
}

void LayoutCatalog::register_definition(const LayoutDefinition &definition, bool replace) {
    if (!replace && definitions_.count(definition.id))
        throw ValueError(QStringLiteral("Layout is already registered: %1").arg(definition.id));
    // Runs before the insert, so a definition that fails here leaves the catalog as it was.
    definition.validate();
    // Replacing assigns into the existing entry. References from get then show the new content,
    // and pointers to its page templates taken earlier must no longer be used.
    definitions_.insert_or_assign(definition.id, definition);
}

// Returns a copy; later changes to it do not reach the catalog.
LayoutDefinition LayoutCatalog::load_file(const QString &path, bool replace) {
    LayoutDefinition d = LayoutDefinition::from_mapping(read_object(path));
    register_definition(d, replace);
    return d;
}

// The reference points into the catalog, so it must not outlive it.
const LayoutDefinition &LayoutCatalog::get(const QString &layout_id) const {
    const auto it = definitions_.find(layout_id);
    if (it == definitions_.end()) throw core::KeyError(QStringLiteral("Unknown book layout: %1").arg(layout_id));
    return it->second;
}

// Sorts by case-folded name. The sort is stable, so layouts with equal names keep the order in
// which definitions_ holds them. The pointers lead into the catalog and are good only while it
// exists.
std::vector<const LayoutDefinition *> LayoutCatalog::definitions() const {
    std::vector<std::pair<QString, const LayoutDefinition *>> keyed;
    for (const auto &[id, d] : definitions_) keyed.emplace_back(editor::diagram_profiles::case_fold(d.name), &d);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<const LayoutDefinition *> out;
    for (const auto &[key, d] : keyed) out.push_back(d);
    return out;
}

// Without a content kind all templates are returned. They are grouped by layout in the order of
// definitions(), and within a layout they keep their own order.
std::vector<std::pair<const LayoutDefinition *, const PageTemplate *>>
LayoutCatalog::page_templates(std::optional<ContentKind> content_kind) const {
    std::vector<std::pair<const LayoutDefinition *, const PageTemplate *>> out;
    for (const LayoutDefinition *d : definitions()) {
        for (const PageTemplate &t : d->page_templates) {
            if (!content_kind || t.accepts_kind(*content_kind)) out.emplace_back(d, &t);
        }
    }
    return out;
}

QString builtin_layout_templates_dir() {
    // An installed program keeps the files beside it; a build reads them from the source tree.
    if (QCoreApplication::instance()) {
        const QString installed = QDir(QCoreApplication::applicationDirPath()).filePath("layouts/templates");
        if (QDir(installed).exists()) return installed;
    }
    return QStringLiteral(EKLO_LAYOUT_TEMPLATES_SOURCE_DIR);
}

// The user templates must come second, as each is merged into a layout that is already registered.
// A built-in file that fails to load throws out of here, while a user file that fails with a
// core::Error is passed over.
LayoutCatalog builtin_layout_catalog(const QString &templates_dir) {
    LayoutCatalog catalog;
    for (const QString &path : json_files(templates_dir)) catalog.load_file(path);
    load_user_page_templates(catalog);
    return catalog;
}

// The environment variable is read on each call, so a change takes effect at once. A leading "~"
// is expanded here because no shell does it for a variable's value: "~/t" becomes the home folder
// plus "/t". A form such as "~name" is kept as written.
QString user_page_templates_dir() {
    const QString configured = qEnvironmentVariable("EKLO_LAYOUT_TEMPLATES_DIR").trimmed();
    if (!configured.isEmpty()) {
        if (configured == QStringLiteral("~")) return QDir::homePath();
        if (configured.startsWith(QStringLiteral("~/"))) return QDir::homePath() + configured.mid(1);
        return configured;
    }
    return QDir(QDir::homePath()).filePath(QStringLiteral(".eklo/layout_templates"));
}

// Saving and importing both build the target from the two ids, which is how they find that a
// template already has a file. Layout "basic" and template "two up" give "basic--two_up.json".
QString user_page_template_path(const QString &layout_id, const QString &template_id) {
    return QDir(user_page_templates_dir())
        .filePath(safe_part(layout_id) + QStringLiteral("--") + safe_part(template_id) + QStringLiteral(".json"));
}

QString save_user_page_template(const QString &layout_id, const PageTemplate &page_template, const QJsonObject &styles,
                                bool overwrite) {
    page_template.validate(); // a file the listing would skip is never written
    const QString target = user_page_template_path(layout_id, page_template.id);
    // Checked before the folder is made or a byte is written, so a refused save leaves the disk
    // alone.
    if (QFileInfo::exists(target) && !overwrite)
        throw core::FileExistsError(QStringLiteral("User template already exists: %1").arg(page_template.id));
    QDir().mkpath(user_page_templates_dir());
    QJsonObject copied;
    for (auto it = styles.begin(); it != styles.end(); ++it) copied.insert(it.key(), it.value());
    put_in_place(target, template_file_text(layout_id, page_template, copied));
    return target;
}

// Lists the templates of one layout, or of all layouts when no id is given. Files in another
// format are left out.
std::vector<UserPageTemplateRecord> list_user_page_templates(const std::optional<QString> &layout_id) {
    std::vector<UserPageTemplateRecord> out;
    for (const QString &path : json_files(user_page_templates_dir())) {
        try {
            const QJsonObject o = read_object(path);
            if (o.value(QStringLiteral("format")).toString() != USER_PAGE_TEMPLATE_FORMAT) continue;
            const QString owner = json_text(o.value(QStringLiteral("layout_id")));
            const PageTemplate t = PageTemplate::from_mapping(o.value(QStringLiteral("page_template")).toObject());
            // The template is parsed before this filter, so a file that cannot be parsed is left
            // out for any layout.
            if (!layout_id || owner == *layout_id) out.push_back({path, owner, t.id, t.name});
        } catch (const core::Error &) {
        }
    }
    return out;
}

void delete_user_page_template(const UserPageTemplateRecord &record) {
    // Canonical paths resolve links and "..", so two spellings of the same folder compare equal.
    const QString folder = QFileInfo(user_page_templates_dir()).canonicalFilePath();
    const QFileInfo file(record.path);
    const QString parent = QFileInfo(file.absolutePath()).canonicalFilePath();
    // canonicalFilePath is empty for a folder that does not exist, and two empty paths would
    // match, hence the first test. The parent must be the folder itself, so files in its
    // subfolders are refused too.
    if (folder.isEmpty() || parent != folder)
        throw ValueError(QStringLiteral("The template file is outside the user template directory"));
    if (!QFile::remove(file.absoluteFilePath())) {
        // Looked up only after the removal failed, to tell a missing file from one that could not
        // be deleted.
        if (!file.exists()) throw core::FileNotFoundError(QStringLiteral("No such file: %1").arg(record.path));
        throw core::OSError(QStringLiteral("Cannot delete %1").arg(record.path));
    }
}

// Checks a file from elsewhere and copies it into the user folder under the name built from its
// ids, whatever it was called before. The layout id is compared with the expected one if given,
// but not looked up in a catalog.
UserPageTemplateRecord import_user_page_template(const QString &source,
                                                 const std::optional<QString> &expected_layout_id, bool overwrite) {
    const QByteArray bytes = core::read_file_bytes(source);
    // A parse error is not read separately: the document is then null, isObject is false, and the
    // format message below is thrown.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    const QJsonObject o = doc.object();
    if (!doc.isObject() || o.value(QStringLiteral("format")).toString() != USER_PAGE_TEMPLATE_FORMAT)
        throw ValueError(QStringLiteral("This is not a Eklo user page-template file"));
    const QString layout_id = json_text(o.value(QStringLiteral("layout_id"))).trimmed();
    if (expected_layout_id && layout_id != *expected_layout_id)
        throw ValueError(
            QStringLiteral("Template belongs to layout '%1', not '%2'").arg(layout_id, *expected_layout_id));
    // Parsed before anything is written, so a template that from_mapping rejects never reaches the
    // folder.
    const PageTemplate t = PageTemplate::from_mapping(o.value(QStringLiteral("page_template")).toObject());
    const QString target = user_page_template_path(layout_id, t.id);
    if (QFileInfo::exists(target) && !overwrite)
        throw core::FileExistsError(QStringLiteral("User template already exists: %1").arg(t.id));
    QDir().mkpath(user_page_templates_dir());
    // The original bytes are written, so keys this code does not read survive the import.
    put_in_place(target, bytes);
    return {target, layout_id, t.id, t.name};
}

QString export_user_page_template(const UserPageTemplateRecord &record, const QString &destination) {
    // The source is read completely before the destination is written, so both may be the same
    // path. An existing destination is replaced.
    const QByteArray bytes = core::read_file_bytes(record.path);
    QDir().mkpath(QFileInfo(destination).absolutePath());
    put_in_place(destination, bytes);
    return destination;
}

// Merges each user file into a copy of its layout and registers the result. A core::Error ends
// only the file that caused it, and is returned as a line with the file name. Files come in name
// order and each sees the merges before it, so of two with the same template id the later one
// stays.
QStringList load_user_page_templates(LayoutCatalog &catalog) {
    QStringList errors;
    for (const QString &path : json_files(user_page_templates_dir())) {
        try {
            const QJsonObject o = read_object(path);
            if (o.value(QStringLiteral("format")).toString() != USER_PAGE_TEMPLATE_FORMAT) continue;
            // A copy, so a failure further down leaves the registered layout unchanged.
            LayoutDefinition d = catalog.get(json_text(o.value(QStringLiteral("layout_id"))).trimmed());
            const QJsonValue page = o.value(QStringLiteral("page_template"));
            if (!page.isObject()) throw ValueError(QStringLiteral("page_template must be an object"));
            const PageTemplate t = PageTemplate::from_mapping(page.toObject());
            // A user template with the id of an existing one takes its place, but at the end of
            // the list.
            std::erase_if(d.page_templates, [&t](const PageTemplate &existing) { return existing.id == t.id; });
            d.page_templates.push_back(t);
            const QJsonObject styles = o.value(QStringLiteral("styles")).toObject();
            for (auto it = styles.begin(); it != styles.end(); ++it) {
                if (!it.value().isObject()) continue;
                // Merged property by property: a body style of size_pt 8 and line_spacing 1.15
                // with a user size_pt of 9 keeps its spacing. Styles belong to the layout, so the
                // new values hold for its other templates too.
                QJsonObject style = d.styles.value(it.key()).toObject();
                const QJsonObject props = it.value().toObject();
                for (auto p = props.begin(); p != props.end(); ++p) style.insert(p.key(), p.value());
                d.styles.insert(it.key(), style);
            }
            // The id is already registered, so replace must be true. The merged layout is
            // validated as a whole before it takes the old one's place.
            catalog.register_definition(d, true);
        } catch (const core::Error &e) {
            errors << QFileInfo(path).fileName() + QStringLiteral(": ") + e.message();
        }
    }
    return errors;
}

} // namespace eklo::book::layouts
