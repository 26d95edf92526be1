#pragma once
// Template sets: one sub-folder of the "templates" folder per set; "default" always exists.
#include <QString>
#include <QStringList>

namespace eklo::recognition {

class TemplateSetManager {
public:
    explicit TemplateSetManager(QString folder);
    // "default" first, then the sub-folders in name order.
    QStringList list_sets() const;
    // The folder of a set; ValueError "Invalid template set name: {name}" for a name with a folder
    // part or "..".
    QString set_path(const QString &name) const;

private:
    QString folder_;
};

} // namespace eklo::recognition
