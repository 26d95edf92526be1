#pragma once
// The checks of the translator settings' "Automatic" tab, before anything is stored.
#include <QString>

#include <optional>

namespace eklo::book::translator {

// The tab's fields as typed.
struct AutomaticForm {
    QString request_seconds, quota_minutes;
    bool autostart = false, translate = true, edit = false;
    QString engine, editor;
    QString translate_scope = QStringLiteral("Automatic"), translate_from, translate_to;
    QString edit_scope = QStringLiteral("Automatic"), edit_from, edit_to;
};

// The first failure's message, empty when the form may be saved. `last_page` is the book's
// largest page number (1 without pages).
QString automatic_form_issue(const AutomaticForm &form, int last_page);

// A decimal number as typed: blanks around allowed, "inf" and "nan" read as such; nothing for any
// other text.
std::optional<double> read_decimal(const QString &text);

} // namespace eklo::book::translator
