// Linked into every benchmark program: an exception that leaves a benchmark ends the program with
// its message on standard error, instead of a bare abort.
#include "eklo_core/error_text.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

void report_and_abort() {
    if (const std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "benchmark failed: %s\n", eklo::core::error_text(e).toLocal8Bit().constData());
        } catch (...) {
            std::fprintf(stderr, "benchmark failed: an exception of an unknown type\n");
        }
    } else {
        std::fprintf(stderr, "benchmark failed: terminated\n");
    }
    std::fflush(stderr);
    std::abort();
}

[[maybe_unused]] const std::terminate_handler previous = std::set_terminate(report_and_abort);

} // namespace
