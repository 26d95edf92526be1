#pragma once
// "Book Language": the modal choice of a book's primary language among the codes the editor offers.
#include "eklo_core/toolkit/top_window.h"

#include <functional>

class QComboBox;
class QPushButton;

namespace eklo::book {

// The codes offered, in order.
const QStringList &BOOK_LANGUAGE_CODES();

class BookLanguageDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `store` writes the chosen code and throws on failure; the dialog then stays open and says why.
    BookLanguageDialog(QWidget *master, const QString &current, std::function<void(const QString &)> store);

    // "Save": stores the choice (trimmed, lower-cased; nothing for an empty one) and closes.
    void save();
    // Set once a choice was stored.
    bool saved() const { return saved_; }

    QComboBox *language_combo = nullptr;
    QPushButton *save_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    std::function<void(const QString &)> store_;
    bool saved_ = false;
};

} // namespace eklo::book
