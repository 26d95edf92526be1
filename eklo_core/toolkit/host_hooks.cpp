#include "eklo_core/toolkit/host_hooks.h"

#include <QObject>
#include <QWidget>

namespace eklo::toolkit {

namespace {

class HostHookMark : public QObject {
public:
    HostHookMark(QObject *entry, const QString &name, std::function<bool()> installed)
        : QObject(entry), installed_(std::move(installed)) {
        setObjectName(name);
    }
    bool installed() const { return installed_ && installed_(); }

private:
    std::function<bool()> installed_;
};

template <typename Keep>
QStringList marked_names(const QList<QWidget *> &windows, Keep keep) {
    QStringList names;
    for (QWidget *window : windows) {
        if (!window) continue;
        // Menus and their actions are children of the window's menu bar, dialogs' buttons of the
        // dialog: the marks are found below the window whatever holds their entry.
        for (const QObject *child : window->findChildren<QObject *>()) {
            const auto *mark = dynamic_cast<const HostHookMark *>(child);
            if (mark && keep(*mark) && !names.contains(mark->objectName())) names.append(mark->objectName());
        }
    }
    return names;
}

} // namespace

void mark_host_hook(QObject *entry, const QString &name, std::function<bool()> installed) {
    new HostHookMark(entry, name, std::move(installed));
}

QStringList missing_host_hooks(const QList<QWidget *> &windows) {
    return marked_names(windows, [](const HostHookMark &mark) { return !mark.installed(); });
}

QStringList offered_host_hooks(const QList<QWidget *> &windows) {
    return marked_names(windows, [](const HostHookMark &) { return true; });
}

} // namespace eklo::toolkit
