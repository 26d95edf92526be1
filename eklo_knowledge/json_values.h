#pragma once
// Database values as JSON, in the one form the corpus stores them: null, text, numbers and
// booleans as they are, dates and times in ISO 8601 (microseconds only when there are any),
// maps and lists member by member, anything else as its text. The two readers differ only in
// the options below.
#include <QJsonValue>
#include <QVariant>

namespace eklo::knowledge {

struct JsonValueForm {
    QChar date_time_separator = u'T';
    bool utc_offsets = false;  // "+hh:mm" after a date-time with a fixed offset from UTC
    bool byte_digests = false; // bytes as {"bytes_sha256", "size"} instead of their text
};

QJsonValue json_value(const QVariant &value, const JsonValueForm &form);

} // namespace eklo::knowledge
