/*
 * Translates labels on their way into and out of the tab bar, and passes Qt's currentChanged
 * signal on to handlers whose owners still exist.
 */
#include "eklo_core/toolkit/notebook.h"

#include "eklo_core/toolkit/labels.h"

namespace eklo::toolkit {

Notebook::Notebook(QWidget *parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        QPointer<Notebook> self(this);
        // A handler may register another and so reallocate the vector, hence the copy; it may also
        // delete the notebook, hence self.
        const auto copy = handlers_;
        for (const auto &[owner, fn] : copy) {
            if (!self) return;
            if (owner) fn(index);
        }
    });
}

int Notebook::add(QWidget *page, const QString &label) { return addTab(page, verbatim_label(label)); }

void Notebook::set_tab_label(int index, const QString &label) { setTabText(index, verbatim_label(label)); }

QString Notebook::tab_label(int index) const { return from_verbatim_label(tabText(index)); }

void Notebook::on_tab_changed(QObject *owner, std::function<void(int)> fn) {
    handlers_.emplace_back(QPointer<QObject>(owner ? owner : this), std::move(fn));
}

} // namespace eklo::toolkit
