#pragma once
// Reading what services and models answer: the JSON value in a model's answer and the JSON body
// of an HTTP reply; and small writers of JSON text in a fixed member order.
#include "eklo_core/errors.h"
#include "eklo_core/http/response.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace eklo::book::translator {

// A model's answer that was not of the asked JSON shape twice; `raw_text` is the last answer.
class AgentResponseError : public core::ValueError {
public:
    explicit AgentResponseError(QString raw_text);
    const char *kind() const noexcept override { return "AgentResponseError"; }
    const QString &raw_text() const { return raw_text_; }

private:
    QString raw_text_;
};

// ValueError "Empty model answer", "No JSON value in model answer", "Malformed or incomplete
// model JSON" or "Unexpected content after model JSON".
QJsonValue model_json(const QString &raw);
// RuntimeError "<provider> returned an invalid JSON API response. ..." for a body that is not JSON.
QJsonValue api_json(const core::http::Response &response, const QString &provider);

// JSON text in a given member order: `ascii` writes every non-ASCII character as a \u escape.
namespace json_out {
QString string(const QString &text, bool ascii);
QString object(const QList<QPair<QString, QString>> &members, bool ascii); // values already JSON text
QString array(const QStringList &items);                                   // items already JSON text
QString strings(const QStringList &texts, bool ascii);
QString value(const QJsonValue &value, bool ascii);
} // namespace json_out

} // namespace eklo::book::translator
