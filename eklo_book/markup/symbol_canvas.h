#pragma once
// The 18 by 18 pixel symbols placed in page text: Go marks and numbered stones.
#include "eklo_book/markup/go_symbols.h"

#include <QWidget>

namespace eklo::book::markup {

class SymbolCanvas : public QWidget {
    Q_OBJECT
public:
    struct Symbol {
        enum class Kind { Mark, Stone } kind = Kind::Mark;
        GoMark mark = GoMark::Unknown;
        int number = 0;
        bool black = false;
    };
    static Symbol go_mark(const QString &name);
    static Symbol stone(int number, bool black);

    explicit SymbolCanvas(Symbol symbol, QWidget *parent = nullptr);
    const Symbol &symbol() const { return symbol_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Symbol symbol_;
};

} // namespace eklo::book::markup
