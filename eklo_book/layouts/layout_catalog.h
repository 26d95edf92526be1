#pragma once
// The catalogue of layout definitions (the built-in files of the `templates` folder plus the
// user's page templates merged into them) and the store of user page templates.
#include "eklo_book/layouts/layout_model.h"

#include <QStringList>

#include <map>

namespace eklo::book::layouts {

inline const QString USER_PAGE_TEMPLATE_FORMAT = QStringLiteral("eklo_page_template_v1");

class LayoutCatalog {
public:
    explicit LayoutCatalog(const std::vector<LayoutDefinition> &definitions = {});

    // core::ValueError "Layout is already registered: {id}" without `replace`; validates.
    void register_definition(const LayoutDefinition &definition, bool replace = false);
    LayoutDefinition load_file(const QString &path, bool replace = false);
    // core::KeyError "Unknown book layout: {id}".
    const LayoutDefinition &get(const QString &layout_id) const;
    // Ordered by name without regard to case (full case folding).
    std::vector<const LayoutDefinition *> definitions() const;
    std::vector<std::pair<const LayoutDefinition *, const PageTemplate *>>
    page_templates(std::optional<ContentKind> content_kind = std::nullopt) const;

private:
    std::map<QString, LayoutDefinition> definitions_;
};

// The folder of the built-in layout files.
QString builtin_layout_templates_dir();
// A new catalogue of the built-in layouts with the user templates merged in; read afresh each call.
LayoutCatalog builtin_layout_catalog(const QString &templates_dir = builtin_layout_templates_dir());

struct UserPageTemplateRecord {
    QString path;
    QString layout_id;
    QString template_id;
    QString name;
    bool operator==(const UserPageTemplateRecord &) const = default;
};

// $EKLO_LAYOUT_TEMPLATES_DIR when set and not blank ("~" expanded), else ~/.eklo/layout_templates.
QString user_page_templates_dir();
QString user_page_template_path(const QString &layout_id, const QString &template_id);
// core::FileExistsError "User template already exists: {id}" without `overwrite`.
QString save_user_page_template(const QString &layout_id, const PageTemplate &page_template,
                                const QJsonObject &styles = {}, bool overwrite = false);
std::vector<UserPageTemplateRecord> list_user_page_templates(const std::optional<QString> &layout_id = std::nullopt);
void delete_user_page_template(const UserPageTemplateRecord &record);
UserPageTemplateRecord import_user_page_template(const QString &source,
                                                 const std::optional<QString> &expected_layout_id = std::nullopt,
                                                 bool overwrite = false);
QString export_user_page_template(const UserPageTemplateRecord &record, const QString &destination);
// Error lines "{file name}: {message}" of the files that could not be merged.
QStringList load_user_page_templates(LayoutCatalog &catalog);

} // namespace eklo::book::layouts
