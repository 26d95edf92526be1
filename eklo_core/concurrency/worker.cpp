/*
 * Rethrows a stored exception, which must not be null, to sort it by type; Error is caught first
 * and by reference, so its dynamic type survives.
 */
#include "eklo_core/concurrency/worker.h"

namespace eklo::core {

void handle_exception(const std::exception_ptr &error, const ErrorHandler &handle) {
    try {
        std::rethrow_exception(error);
    } catch (const Error &known) {
        handle(known);
    } catch (const std::exception &other) {
        handle(RuntimeError(QString::fromUtf8(other.what())));
    } catch (...) {
        handle(RuntimeError("Unknown error"));
    }
}

} // namespace eklo::core
