/*
 * Lists the sets found under one folder and turns a set name into a path there, without checking
 * that the path exists.
 */
#include "eklo_recognition/template_sets.h"

#include "eklo_core/errors.h"

#include <QDir>

namespace eklo::recognition {

TemplateSetManager::TemplateSetManager(QString folder) : folder_(std::move(folder)) {}

QStringList TemplateSetManager::list_sets() const {
    // Goes in first whatever the disk holds; the loop skips a real "default" folder so the name
    // appears once.
    QStringList sets{QStringLiteral("default")};
    QStringList found = QDir(folder_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &s : found)
        if (s != u"default") sets << s;
    return sets;
}

QString TemplateSetManager::set_path(const QString &name) const {
    if (name.trimmed().isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        throw core::ValueError(QStringLiteral("Invalid template set name: %1").arg(name));
    return QDir(folder_).filePath(name);
}

} // namespace eklo::recognition
