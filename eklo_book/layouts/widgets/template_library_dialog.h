#pragma once
// The user page templates stored for one layout: listed, deleted, imported (replacing one of the
// same id after asking) and exported through the user-template store.
#include "eklo_book/layouts/layout_catalog.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>

class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::layouts {

class TemplateLibraryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    TemplateLibraryDialog(QWidget *parent, QString layout_id, std::function<void()> on_change = {});

    const std::vector<UserPageTemplateRecord> &records() const { return records_; }
    toolkit::TreeTable *template_list() const { return list_; }
    QPushButton *button(const QString &text) const;

    void reload();
    void delete_selected();
    void import_template();
    void export_selected();

private:
    const UserPageTemplateRecord *selected() const;
    void changed();

    QString layout_id_;
    std::function<void()> on_change_;
    std::vector<UserPageTemplateRecord> records_;
    toolkit::TreeTable *list_;
};

TemplateLibraryDialog *show_template_library(QWidget *parent, const QString &layout_id,
                                             std::function<void()> on_change = {});

} // namespace eklo::book::layouts
