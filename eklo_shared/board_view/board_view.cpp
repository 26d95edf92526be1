/*
 * Reads loose values into a BoardView, checks the view against a board and turns it back into a
 * map. Reading and range checking are separate steps: from_values rejects an end that is not a
 * whole number, but a view with one missing end, or with from above to, can exist until validate
 * is called. from_dict goes through from_values, so both reject the same values.
 */
#include "eklo_shared/board_view/board_view.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/sgf_dimensions.h"

#include <cmath>

namespace eklo::shared {

namespace {

using eklo::core::ValueError;

const QString OUTSIDE = QStringLiteral("Line range is outside the SGF board");

BoardView::End end_from(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const int v = value.toInt(&ok);
        if (!ok) throw ValueError(OUTSIDE);
        return v;
    }
    case QMetaType::Double: {
        // Range first: casting NaN or a value beyond int is undefined.
        const double d = value.toDouble();
        // The test is negated because every comparison with NaN is false, so NaN throws here too.
        // 5.0 becomes 5, while 5.5 differs from its truncation and throws.
        if (!(d >= -1e9 && d <= 1e9) || d != std::trunc(d)) throw ValueError(OUTSIDE);
        return static_cast<int>(d);
    }
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return std::nullopt;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok) throw ValueError(OUTSIDE);
        return v;
    }
    default: throw ValueError(OUTSIDE); // booleans and anything else are not line numbers
    }
}

} // namespace

BoardView BoardView::from_values(const QVariant &col_from, const QVariant &col_to, const QVariant &row_from,
                                 const QVariant &row_to, const QVariant &is_arbitrary) {
    bool flag = false;
    if (is_arbitrary.isValid() && !is_arbitrary.isNull()) {
        // The type itself must be bool: the integer 1 or the text "true" throws instead of being
        // converted.
        if (is_arbitrary.typeId() != QMetaType::Bool) throw ValueError(QStringLiteral("is_arbitrary must be boolean"));
        flag = is_arbitrary.toBool();
    }
    return BoardView(end_from(col_from), end_from(col_to), end_from(row_from), end_from(row_to), flag);
}

BoardView BoardView::from_dict(const QVariantMap &values) {
    // A missing range key yields an invalid QVariant, which end_from reads as an unknown end.
    return from_values(values.value("col_from"), values.value("col_to"), values.value("row_from"),
                       values.value("row_to"), values.value("is_arbitrary", false));
}

const BoardView &BoardView::validate(const std::optional<QString> &sgf) const {
    int width = 52;
    int height = 52;
    if (sgf) std::tie(width, height) = sgf_dimensions(*sgf);
    // This must come before check, which tests from alone and then dereferences to as well.
    if (col_from_.has_value() != col_to_.has_value() || row_from_.has_value() != row_to_.has_value())
        throw ValueError(QStringLiteral("Both ends of each range must be known or both unknown"));
    auto check = [](const End &from, const End &to, int limit) {
        if (from && !(1 <= *from && *from <= *to && *to <= limit)) throw ValueError(OUTSIDE);
    };
    check(col_from_, col_to_, width);
    check(row_from_, row_to_, height);
    if (is_arbitrary_ && (!col_from_ || !row_from_))
        throw ValueError(QStringLiteral("Arbitrary requires explicit ranges"));
    return *this;
}

BoardView BoardView::arbitrary(const QString &sgf) {
    if (sgf_dimensions(sgf) != std::make_pair(19, 19))
        throw ValueError(QStringLiteral("The Arbitrary preset 5–14 is defined only for a 19×19 board"));
    return BoardView(5, 14, 5, 14, true);
}

QVariantMap BoardView::to_dict() const {
    auto value = [](const End &end) { return end ? QVariant(*end) : QVariant(); };
    return {{"col_from", value(col_from_)},
            {"col_to", value(col_to_)},
            {"row_from", value(row_from_)},
            {"row_to", value(row_to_)},
            {"is_arbitrary", is_arbitrary_}};
}

// With 10 of 19 lines, min(10 - 5, 10) gives 5 and the result is 5..14, the range arbitrary uses.
// With 18 of 18, 9 - 9 gives 0 and the outer qMax lifts it to 1, so the result is 1..18.
std::pair<int, int> centered_interval(int count, int total) {
    if (count < 1 || count > total) throw ValueError(QStringLiteral("Visible line count must fit the board."));
    // Floor division as the formula means it; both operands are positive here.
    const int first = qMax(1, qMin((total + 1) / 2 - count / 2, total - count + 1));
    return {first, first + count - 1};
}

} // namespace eklo::shared
