#pragma once
// The translator's two split positions, restored from the options record once the splits have
// their real sizes.
#include "eklo_book/editor/translator/json_record.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSplitter>

namespace eklo::book::translator {

// Restores the two split positions once the splits have their real sizes.
class TranslatorPaneLayout : public QObject {
public:
    TranslatorPaneLayout(QSplitter *outer, QSplitter *inner, const JsonRecord &options, QObject *parent = nullptr);
    void schedule(QSplitter *split);
    void restore(QSplitter *split);
    QMap<QString, int> saved() const;
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Pane {
        QPointer<QSplitter> split;
        QString option;
        int left_least, right_least;
    };
    const Pane *pane_of(QSplitter *split) const;
    JsonRecord options_;
    QList<Pane> panes_;
    QSet<QSplitter *> ready_;
    QMap<QSplitter *, toolkit::TimerId> pending_;
};

} // namespace eklo::book::translator
